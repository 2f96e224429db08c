/*
 * Follows the vendor id from its text form to its effect on an open. The first tests call the
 * parsing functions alone. The others use the transport fixture, where sockets in the devices
 * folder stand for scanners and their names carry the ids that the search reads. Where an open
 * must fail on a device that is present, FakeDevices supplies the error for that socket's path,
 * and the stored open problem is then compared with it.
 */
#include "platform/fake/fake_device.h"
#include "platform/last_error.h"
#include "tests/transport/support/transport_fixture.h"
#include "transport/device_types.h"
#include "transport/discovery.h"
#include "transport/vendor_id.h"

#include <gtest/gtest.h>

#include <string>

// The vendor id as a run-time setting of the transport, the devices of the
// scanner's product whatever their vendor, and why an open could not use a
// device that was there.
namespace {

using tq::test::DevicePeer;
using tq::test::DevicesDir;
using tq::test::StillImageName;

// A scanner's socket named after the vendor id given.
std::string ScannerOfVendor(std::string_view vendor, std::string_view where) {
  // Vendor "abcd" at "1-2" gives usb#vid_abcd&pid_3005#1-2 in the devices folder. The views are
  // copied into strings because a string and a view cannot be joined with +.
  return DevicesDir() + "/usb#vid_" + std::string(vendor) + "&pid_3005#" + std::string(where);
}

TEST(VendorIdText, FourHexDigitsInEitherCase) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> id;
  };
  // Exactly four digits count, with no prefix, blank or line end around them. "0000" is a valid
  // id, so a failure has to be an empty optional and cannot be reported as zero.
  const Case cases[] = {
      {"1a2b", 0x1a2b},       {"1A2B", 0x1a2b},       {"abcd", 0xabcd},       {"0000", 0x0000},
      {"ffff", 0xffff},       {"", std::nullopt},     {"a2b", std::nullopt},  {"01a2b", std::nullopt},
      {"0x1a", std::nullopt}, {"1g2b", std::nullopt}, {" a2b", std::nullopt}, {"1a2b\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tqcommio::ParseVendorId(c.text), c.id) << '"' << c.text << '"';
  }
  EXPECT_EQ(tqcommio::FormatId(0x1A2B), "1a2b");
  // The dereference relies on TQ_USB_VENDOR_ID being text that the parser accepts.
  EXPECT_EQ(tqcommio::kBuildVendorId, *tqcommio::ParseVendorId(TQ_USB_VENDOR_ID));
}

TEST(VendorIdText, IdsAreReadFromEveryKindOfDevicePath) {
  struct Case {
    const char* path;
    std::uint16_t vendor;
    std::uint16_t product;
  };
  // A bare socket name, a full path and a Windows interface path in capitals; the ids are found in
  // each.
  const Case cases[] = {
      {"usb#vid_1a2b&pid_3005#1-2.3", 0x1a2b, 0x3005},
      {"/run/user/1000/tq/devices/usb#vid_abcd&pid_3005#sim", 0xabcd, 0x3005},
      {"\\\\?\\USB#VID_1A2B&PID_3005#5&3c4d5e&0&2#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", 0x1a2b, 0x3005},
  };
  for (const Case& c : cases) {
    const auto ids = tqcommio::IdsInPath(c.path);
    ASSERT_TRUE(ids.has_value()) << c.path;
    EXPECT_EQ(ids->vendorId, c.vendor) << c.path;
    EXPECT_EQ(ids->productId, c.product) << c.path;
  }
  // A link name carries no ids, and a vendor of three digits is refused as a whole instead of
  // being read as 0x04b.
  EXPECT_FALSE(tqcommio::IdsInPath("\\\\.\\UsbTqOmr0").has_value());
  EXPECT_FALSE(tqcommio::IdsInPath("usb#vid_04b&pid_3005#1-2").has_value());
}

class DiscoveryTest : public tq::test::TransportTest {};

TEST_F(DiscoveryTest, TheVendorIdInEffectDecidesWhichScannerOpens) {
  DevicePeer scanner(ScannerOfVendor("abcd", "1-2"));
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;
  // In a build whose own vendor id is abcd this first open would succeed, so the check is made
  // only for other builds.
  if (tqcommio::kBuildVendorId != 0xabcd) {
    EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_NONE_DEVICE);
    EXPECT_FALSE(scanner.HasPendingConnection());
  }

  TqCommIo_SetVendorId(0xabcd);
  EXPECT_EQ(TqCommIo_VendorId(), 0xabcd);
  EXPECT_EQ(tqcommio::ProductPattern(TQIO_DEVICE_RV38), "vid_abcd&pid_3005");
  EXPECT_EQ(tqcommio::ProductPattern(4), "vid_abcd&pid_2002");
  // Type 0 has no product pattern; its devices are looked for under link names instead.
  EXPECT_EQ(tqcommio::ProductPattern(0), "");
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  EXPECT_TRUE(scanner.Accept());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(DiscoveryTest, EveryDeviceOfTheProductIsACandidateWhateverItsVendor) {
  TqCommIo_SetVendorId(0xabcd);
  // Created in the opposite order to the one expected below: vid_1a2b sorts before vid_abcd
  // because '1' comes before 'a'. The third device has the right vendor but another product, and
  // is left out.
  DevicePeer ours(ScannerOfVendor("abcd", "1-3"));
  DevicePeer other(ScannerOfVendor("1a2b", "1-2"));
  DevicePeer otherProduct(DevicesDir() + "/usb#vid_abcd&pid_2000#1-4");

  const std::vector<tqcommio::Candidate> found = tqcommio::FindCandidates();
  ASSERT_EQ(found.size(), 2u);
  // Enumeration order: by name.
  EXPECT_EQ(found[0].path, other.path());
  EXPECT_EQ(found[0].vendorId, 0x1a2b);
  EXPECT_EQ(found[0].productId, 0x3005);
  EXPECT_FALSE(found[0].vendorMatches);
  EXPECT_EQ(found[1].path, ours.path());
  EXPECT_TRUE(found[1].vendorMatches);
  // Nothing was opened.
  EXPECT_FALSE(ours.HasPendingConnection());
  EXPECT_FALSE(other.HasPendingConnection());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DiscoveryTest, ANodeWithoutAccessIsNamedAndEndsTheSearch) {
  DevicePeer scanner(DevicesDir() + "/" + StillImageName("3005", "1-2"));
  platform::fake::FakeDevices devices;
  // The socket is there and listening; the error set for its path makes the open fail all the
  // same.
  devices.Add(scanner.path()).openError = platform::ERROR_ACCESS_DENIED;
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_EXECUTE_ERR);
  const tqcommio::OpenProblem problem = tqcommio::LastOpenProblem();
  EXPECT_EQ(problem.path, scanner.path());
  EXPECT_EQ(problem.error, platform::ERROR_ACCESS_DENIED);

  // The next open starts afresh.
  devices.Add(scanner.path()).openError = 0;
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  // A successful open leaves no problem behind, so the one recorded above is gone.
  EXPECT_TRUE(tqcommio::LastOpenProblem().empty());
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
}

TEST_F(DiscoveryTest, AnInterfaceHeldElsewhereIsInUseTriedForASecondAndNotLogged) {
  DevicePeer scanner(DevicesDir() + "/" + StillImageName("3005", "1-2"));
  platform::fake::FakeDevices devices;
  devices.Add(scanner.path()).openError = platform::ERROR_SHARING_VIOLATION;
  int attempts = 0;
  // Counts the waits between tries: 50 waits in 1000 ms are 20 ms each.
  clock_.OnSleep([&](platform::DWORD) { ++attempts; });
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;

  EXPECT_EQ(TqCommIo_OpenDevice(&handle, &type), TQIO_STS_USED_DEVICE);
  EXPECT_EQ(clock_.Elapsed(), 1000u);
  EXPECT_EQ(attempts, 50);
  EXPECT_TRUE(LogLines().empty());
  // The caller can still learn which device was in the way, although nothing was logged.
  EXPECT_EQ(tqcommio::LastOpenProblem().path, scanner.path());
  EXPECT_EQ(tqcommio::LastOpenProblem().error, platform::ERROR_SHARING_VIOLATION);
  ExpectNothingHeld(TQIO_DEVICE_RV38, scanner.path());
}

} // namespace
