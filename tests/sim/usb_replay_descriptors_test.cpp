// The emulated bus serves a recording's descriptors.
#include "sim/recording.h"
#include "sim/usb/descriptors.h"
#include "tests/sim/support/pcapng_builder.h"

#include <gtest/gtest.h>

namespace tq::test {
namespace {

// Built from single characters because in one literal the hex escape would take the following 0 as
// another of its digits.
const std::string kOk = std::string{'\x06', '0'};

// Takes the builder's bytes through the real parser and the recording step in memory, with no file
// in between.
std::shared_ptr<const sim::Recording> RecordingOf(const PcapngBuilder& b) {
  return std::make_shared<sim::Recording>(sim::RecordingOf(sim::ReadPcapng(b.bytes())));
}

TEST(Replay, DescriptorsAtOpenAreKeptWhenTheyMakeSenseAndTheGadgetTakesTheirIdsAndPacketSize) {
  const auto device = TestDeviceDescriptor(0x1a2b, 0x3005);
  const auto config = TestConfigDescriptor(512);
  PcapngBuilder b;
  b.Descriptors(device, config, 900'000);
  b.Event("open path=/dev/bus/usb/001/002", 1'000'000).Command("ID", 1'100'000).Answer(kOk, 1'100'100);
  const auto recording = RecordingOf(b);
  // The recording keeps one run of bytes, the device descriptor first and the configuration
  // straight after it.
  std::vector<std::uint8_t> both = device;
  both.insert(both.end(), config.begin(), config.end());
  EXPECT_EQ(recording->descriptors, both);
  EXPECT_TRUE(recording->notes.empty());

  sim::usb::GadgetConfig gadget;
  sim::usb::AdoptDescriptors(recording->descriptors, gadget);
  EXPECT_EQ(gadget.vendorId, 0x1a2b);
  EXPECT_EQ(gadget.productId, 0x3005);
  EXPECT_EQ(gadget.maxPacket, 512);
  EXPECT_EQ(gadget.descriptors, both);

  // A configuration whose total length lies is not served.
  auto lying = config;
  // Byte 2 is the low byte of wTotalLength in a USB configuration descriptor; the rest stays as it
  // was, so only the length is wrong.
  lying[2] = 200;
  PcapngBuilder bad;
  bad.Descriptors(device, lying, 900'000).Command("ID", 1'000'000);
  const auto spoiled = RecordingOf(bad);
  EXPECT_TRUE(spoiled->descriptors.empty());
  // Bad descriptors do not stop the recording from loading: they are dropped and leave one note
  // that says why.
  ASSERT_EQ(spoiled->notes.size(), 1u);
  EXPECT_NE(spoiled->notes[0].find("descriptors make no sense"), std::string::npos);
}

} // namespace
} // namespace tq::test
