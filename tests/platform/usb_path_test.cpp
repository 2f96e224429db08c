/*
 * Checks the text form of USB device paths and the choice of interface and endpoints, mostly on
 * hand-made tables that need no device. Paths are formatted from a location and parsed back, so
 * both directions must agree, while malformed texts must parse to nothing. Selection runs at two
 * levels: a bulk pair within one setting, then the first still-image setting that has such a pair.
 * The last test alone looks at the machine's own devices and also passes when there are none.
 */
#include "platform/device_usb.h"

#include <gtest/gtest.h>

namespace {

using platform::usb::EndpointInfo;
using platform::usb::InterfaceInfo;
using platform::usb::UsbLocation;

TEST(UsbPathTest, PathsCarryTheProductPatternAndTheirPlace) {
  struct Case {
    UsbLocation location;
    std::string path;
  };
  // The second row shows the form: ids 0xABCD and 0x2002 become lower-case hex, bus 3 follows the
  // second '#', and ports 1, 4, 12 are joined by dots into "3-1.4.12". The third row pads a zero
  // id to four digits and uses a chain of seven ports.
  const Case cases[] = {
      {{0x1a2b, 0x3005, 1, {2}}, "usb#vid_1a2b&pid_3005#1-2"},
      {{0xABCD, 0x2002, 3, {1, 4, 12}}, "usb#vid_abcd&pid_2002#3-1.4.12"},
      {{0x0000, 0x2000, 255, {255, 1, 1, 1, 1, 1, 7}}, "usb#vid_0000&pid_2000#255-255.1.1.1.1.1.7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::usb::FormatUsbPath(c.location), c.path);
    EXPECT_EQ(platform::usb::ParseUsbPath(c.path), c.location) << c.path;
  }
}

TEST(UsbPathTest, OtherTextsAreNoUsbPaths) {
  const char* texts[] = {
      "",
      "usb#vid_1a2b&pid_3005#1-",
      "usb#vid_1A2B&pid_3005#1-2",               // upper-case hex
      "usb#vid_1a2b&pid_305#1-2",                // three digits
      "usb#vid_1a2b&pid_3005#0-2",               // no bus 0
      "usb#vid_1a2b&pid_3005#1-02",              // leading zero
      "usb#vid_1a2b&pid_3005#1-256",             // not a port
      "usb#vid_1a2b&pid_3005#1-2.",              // dangling dot
      "usb#vid_1a2b&pid_3005#1-2\\0",            // a type-4 suffix
      "usb#vid_1a2b&pid_3005#1-1.1.1.1.1.1.1.1", // eight tiers
      "/run/tq/devices/usb#vid_1a2b&pid_3005#1-2",
  };
  for (const char* t : texts) {
    EXPECT_EQ(platform::usb::ParseUsbPath(t), std::nullopt) << t;
  }
}

// Bit 7 of an endpoint address means device to host, so BulkIn(4) has address 0x84; the 2 is the
// bulk transfer type.
constexpr EndpointInfo BulkIn(std::uint8_t n, std::uint16_t size = 512) {
  return {std::uint8_t(0x80 | n), 2, size};
}
constexpr EndpointInfo BulkOut(std::uint8_t n) {
  return {n, 2, 512};
}
constexpr EndpointInfo InterruptIn(std::uint8_t n) {
  return {std::uint8_t(0x80 | n), 3, 8};
}

TEST(UsbPathTest, BulkEndpointsAreTheFirstOfEachDirection) {
  struct Case {
    std::vector<EndpointInfo> endpoints;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> inOut;
  };
  // In the second row the interrupt endpoint 0x83 is passed over although it is an IN endpoint,
  // and 0x82 and 0x01 win over the later 4 and 5.
  const Case cases[] = {
      {{BulkIn(1), BulkOut(2)}, std::pair<std::uint8_t, std::uint8_t>{0x81, 0x02}},
      {{InterruptIn(3), BulkOut(1), BulkIn(2), BulkIn(4), BulkOut(5)},
       std::pair<std::uint8_t, std::uint8_t>{0x82, 0x01}},
      {{InterruptIn(3), BulkOut(1)}, std::nullopt},
      {{BulkIn(1)}, std::nullopt},
      {{}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    InterfaceInfo itf{0, 0, 6, cases[i].endpoints};
    const auto got = platform::usb::SelectBulkEndpoints(itf);
    // Must be an ASSERT: the expected pair is dereferenced below whenever a result was returned.
    ASSERT_EQ(got.has_value(), cases[i].inOut.has_value()) << i;
    if (got) {
      EXPECT_EQ(got->in, cases[i].inOut->first) << i;
      EXPECT_EQ(got->out, cases[i].inOut->second) << i;
    }
  }
}

TEST(UsbPathTest, StillImageInterfaceIsTheFirstSettingWithBothBulkEndpoints) {
  const std::vector<InterfaceInfo> interfaces = {
      {0, 0, 0xFF, {BulkIn(1), BulkOut(1)}}, // vendor-specific
      {1, 0, 6, {InterruptIn(3)}},           // still image, but no bulk pair in this setting
      {1, 1, 6, {BulkIn(4, 64), BulkOut(5), InterruptIn(3)}},
      {2, 0, 6, {BulkIn(6), BulkOut(7)}},
  };
  const auto choice = platform::usb::SelectStillImageInterface(interfaces);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->interfaceNumber, 1);
  EXPECT_EQ(choice->alternateSetting, 1);
  EXPECT_EQ(choice->endpoints.in, 0x84);
  EXPECT_EQ(choice->endpoints.out, 0x05);
  EXPECT_EQ(choice->endpoints.inMaxPacketSize, 64);
  EXPECT_TRUE(platform::usb::HasStillImageInterface(interfaces));

  // Both have a full bulk pair, so only their interface classes, 0xFF and 8, rule them out.
  const std::vector<InterfaceInfo> others = {{0, 0, 0xFF, {BulkIn(1), BulkOut(1)}},
                                             {1, 0, 8, {BulkIn(2), BulkOut(2)}}};
  EXPECT_EQ(platform::usb::SelectStillImageInterface(others), std::nullopt);
  EXPECT_FALSE(platform::usb::HasStillImageInterface(others));
}

TEST(UsbPathTest, EnumerationListsOnlyWellFormedStillImagePaths) {
  // Whatever this machine has attached: every listed path names a device.
  for (const auto& path : platform::usb::EnumerateStillImageDevices()) {
    EXPECT_TRUE(platform::usb::ParseUsbPath(path).has_value()) << path;
  }
}

} // namespace
