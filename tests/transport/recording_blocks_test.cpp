// The blocks of a recording, byte by byte: the section header with the
// session's facts, the two interfaces, the usbmon packets of each kind of
// transfer and ending, the events, and text from outside made safe.
#include "tests/transport/support/pcapng_reader.h"
#include "transport/recording/pcapng.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq::test {
namespace {

using recording::Bytes;

// Reads back what the writer appended. Bytes that do not form whole blocks fail the test with the
// reader's reason and give an empty vector, which the size checks in the tests then catch.
std::vector<PcapngBlock> Blocks(const Bytes& bytes) {
  std::string why;
  const auto blocks = ReadBlocks(bytes, &why);
  EXPECT_TRUE(blocks.has_value()) << why;
  return blocks.value_or(std::vector<PcapngBlock>{});
}

TEST(RecordingBlocks, HeadIsASectionWithItsFactsThenTheTwoInterfaces) {
  Bytes out;
  recording::SectionFacts facts;
  facts.system = "Linux 6.1.0 x86_64";
  facts.application = "rv38-update-cli 1.4.0";
  // Each pair becomes one comment option, "key: value", in the order given. The system and the
  // application are not comments but have option codes of their own, 3 and 4.
  facts.comments = {{"recording", "1"}, {"tool", "rv38-update-cli 1.4.0"}, {"vendor-id", "0x1a2b (build)"}};
  recording::AppendHead(out, facts);

  const auto blocks = Blocks(out);
  ASSERT_EQ(blocks.size(), 3u);
  const PcapngBlock& shb = blocks[0];
  EXPECT_EQ(shb.type, 0x0A0D0D0Au);
  // The writer stores this number in its own byte order and readers use it to learn that order.
  // Reading it low byte first and getting 1A2B3C4D shows the file is little-endian.
  EXPECT_EQ(Le32(shb.body, 0), 0x1A2B3C4Du);
  EXPECT_EQ(Le16(shb.body, 4), 1);
  EXPECT_EQ(Le16(shb.body, 6), 0);
  EXPECT_EQ(Le32(shb.body, 8), 0xFFFFFFFFu); // section length unknown
  EXPECT_EQ(Le32(shb.body, 12), 0xFFFFFFFFu);
  using Option = std::pair<std::uint16_t, std::string>;
  EXPECT_THAT(Options(shb.body, 16),
              ::testing::ElementsAre(Option{1, "recording: 1"}, Option{1, "tool: rv38-update-cli 1.4.0"},
                                     Option{1, "vendor-id: 0x1a2b (build)"}, Option{3, "Linux 6.1.0 x86_64"},
                                     Option{4, "rv38-update-cli 1.4.0"}));

  // Packets name their interface by its place in the file, so the order is part of the format: usb
  // is 0 and events is 1. Link type 220 means packets that start with the 64 byte usbmon header.
  const struct {
    std::uint16_t link;
    const char* name;
  } interfaces[] = {{220, "usb"}, {147, "events"}};
  for (int i = 0; i < 2; ++i) {
    const PcapngBlock& idb = blocks[1 + static_cast<std::size_t>(i)];
    EXPECT_EQ(idb.type, 1u);
    EXPECT_EQ(Le16(idb.body, 0), interfaces[i].link);
    EXPECT_EQ(Le32(idb.body, 4), 0u); // no snap length
    // Options follow the link type, two reserved bytes and the snap length, so they begin at byte
    // 8. Option 2 is the name, and option 9 with the value 6 sets time stamps to millionths of a
    // second.
    EXPECT_THAT(Options(idb.body, 8),
                ::testing::ElementsAre(Option{2, interfaces[i].name}, Option{9, std::string(1, '\x06')}));
  }
}

// One packet and what its header must say. The status, error and usbStatus count only for a
// completion, as a submission is always in progress. A dataFlag of 0 means data follows the
// header, while '<' or '>' marks a packet without any, for the in and out directions or an ended
// transfer.
struct PacketCase {
  const char* name;
  bool completion;
  std::uint8_t endpoint;
  std::string data;
  std::uint32_t urbLength;
  recording::Status status;
  std::uint32_t error;
  std::int32_t usbStatus;
  const char* comment; // "" none
  char dataFlag;
};

void PrintTo(const PacketCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordingPacket : public ::testing::TestWithParam<PacketCase> {};

TEST_P(RecordingPacket, CarriesTheUsbmonHeaderItsBytesAndItsEnding) {
  const PacketCase& c = GetParam();
  // StatusComment gets this buffer to build its text in and returns a view, so the buffer has to
  // live until the packet has been appended.
  char buffer[40];
  recording::UsbPacket packet;
  // All eight bytes differ, so a swapped half or byte would show. Low byte first, the header holds
  // 0x55667788 and then 0x11223344.
  packet.urbId = 0x1122334455667788ull;
  packet.completion = c.completion;
  packet.endpoint = c.endpoint;
  packet.device = 5;
  packet.bus = 3;
  packet.status = c.completion ? recording::UsbStatus(c.status) : recording::kInProgress;
  packet.urbLength = c.urbLength;
  packet.data = reinterpret_cast<const std::uint8_t*>(c.data.data());
  packet.captured = static_cast<std::uint32_t>(c.data.size());
  // Equal to the captured count, so nothing is cut in these cases and the captured and original
  // lengths must agree.
  packet.dataLength = packet.captured;
  packet.micros = 1'700'000'000'123'456ull;
  packet.comment = c.completion ? recording::StatusComment(c.status, c.error, buffer) : std::string_view();
  Bytes out;
  recording::AppendUsbPacket(out, packet);
  // The size function may say more than the block takes but never less, or room judged by it could
  // be overrun.
  EXPECT_LE(out.size(), recording::UsbPacketBlockSize(packet));

  const auto packets = Packets(Blocks(out));
  ASSERT_EQ(packets.size(), 1u);
  const PcapngPacket& p = packets[0];
  EXPECT_EQ(p.interface, 0u);
  EXPECT_EQ(p.micros, packet.micros);
  ASSERT_EQ(p.captured, 64 + c.data.size());
  EXPECT_EQ(p.original, p.captured);
  const std::vector<std::uint8_t>& h = p.data;
  EXPECT_EQ(Le32(h, 0), 0x55667788u);
  EXPECT_EQ(Le32(h, 4), 0x11223344u);
  EXPECT_EQ(h[8], c.completion ? 'C' : 'S');
  EXPECT_EQ(h[9], 3); // bulk
  EXPECT_EQ(h[10], c.endpoint);
  EXPECT_EQ(h[11], 5);
  EXPECT_EQ(Le16(h, 12), 3);
  EXPECT_EQ(h[14], '-'); // no setup
  EXPECT_EQ(h[15], static_cast<std::uint8_t>(c.dataFlag));
  // The time is split in the header: 1700000000123456 microseconds are 1700000000 seconds at byte
  // 16 and 123456 microseconds at byte 24.
  EXPECT_EQ(Le32(h, 16), 1'700'000'000u);
  EXPECT_EQ(Le32(h, 24), 123'456u);
  EXPECT_EQ(static_cast<std::int32_t>(Le32(h, 28)), c.completion ? c.usbStatus : -115);
  // The transfer's length and the bytes that follow are separate fields. A finished out transfer
  // of 44 bytes has 44 here and 0 in the next, because its data went with the submission.
  EXPECT_EQ(Le32(h, 32), c.urbLength);
  EXPECT_EQ(Le32(h, 36), c.data.size());
  EXPECT_EQ(std::string(h.begin() + 64, h.end()), c.data);
  if (std::string(c.comment).empty()) {
    EXPECT_TRUE(p.comments.empty());
  } else {
    EXPECT_THAT(p.comments, ::testing::ElementsAre(c.comment));
  }
}

// With the 64 byte header, commands of 1 to 4 bytes give 65, 66, 67 and 68 bytes, each filled up
// to 68 in the block while the recorded lengths stay unpadded.
INSTANTIATE_TEST_SUITE_P(
    EachKind, RecordingPacket,
    ::testing::Values(
        // A command of every length modulo 4: the data is padded, the lengths stay right.
        PacketCase{"OutSubmission1", false, 0x02, "F", 1, recording::Status::kDone, 0, 0, "", 0},
        PacketCase{"OutSubmission2", false, 0x02, "FD", 2, recording::Status::kDone, 0, 0, "", 0},
        PacketCase{"OutSubmission3", false, 0x02, "FD0", 3, recording::Status::kDone, 0, 0, "", 0},
        PacketCase{"OutSubmission4", false, 0x02, "FD01", 4, recording::Status::kDone, 0, 0, "", 0},
        PacketCase{"OutSubmissionWithNul", false, 0x02, std::string("A\0B\r\n", 5), 5,
                   recording::Status::kDone, 0, 0, "", 0},
        PacketCase{"OutCompletionDone", true, 0x02, "", 44, recording::Status::kDone, 0, 0, "", '>'},
        PacketCase{"InSubmission", false, 0x81, "", 512, recording::Status::kDone, 0, 0, "", '<'},
        PacketCase{"InCompletionDone", true, 0x81, "\x06", 1, recording::Status::kDone, 0, 0, "", 0},
        PacketCase{"InTimedOut", true, 0x81, "", 0, recording::Status::kTimedOut, 0, -110, "timed out", '>'},
        PacketCase{"InCancelled", true, 0x81, "", 0, recording::Status::kCancelled, 0, -2, "cancelled", '>'},
        PacketCase{"InUnplugged", true, 0x81, "", 0, recording::Status::kUnplugged, 1167, -19, "unplugged",
                   '>'},
        PacketCase{"OutFailed", true, 0x02, "", 0, recording::Status::kFailed, 31, -71, "failed: error 31",
                   '>'}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

TEST(RecordingBlocks, DescriptorsAreAControlTransferWithItsSetupBytes) {
  std::uint8_t setup[8];
  // True asks for the configuration descriptor, which shows as the 2 in the fourth setup byte. The
  // length 32 fills the last two bytes, low byte first.
  recording::DescriptorSetup(setup, true, 32);
  recording::UsbPacket packet;
  packet.type = recording::TransferType::kControl;
  packet.endpoint = 0x80;
  packet.setup = setup;
  packet.status = recording::kInProgress;
  packet.urbLength = 32;
  Bytes out;
  recording::AppendUsbPacket(out, packet);
  const auto packets = Packets(Blocks(out));
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<std::uint8_t>& h = packets[0].data;
  EXPECT_EQ(h[9], 2);  // control
  EXPECT_EQ(h[14], 0); // setup present
  // The setup bytes lie at 40 to 47 of the usbmon header. They count only when byte 14 is 0, where
  // bulk packets have '-'.
  EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 40, h.begin() + 48),
            (std::vector<std::uint8_t>{0x80, 0x06, 0, 2, 0, 0, 32, 0}));
}

TEST(RecordingBlocks, BytesCutAtTheLimitKeepTheirTrueLength) {
  const std::string data = "FD0123456789";
  recording::UsbPacket packet;
  packet.endpoint = 0x02;
  packet.urbLength = static_cast<std::uint32_t>(data.size());
  packet.data = reinterpret_cast<const std::uint8_t*>(data.data());
  // None of the 12 bytes are kept, but dataLength still tells how many there were. The packet is
  // thus 64 bytes captured of 76 original, and a reader can see that data is missing.
  packet.captured = 0;
  packet.dataLength = static_cast<std::uint32_t>(data.size());
  Bytes out;
  recording::AppendUsbPacket(out, packet);
  const auto packets = Packets(Blocks(out));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].captured, 64u);
  EXPECT_EQ(packets[0].original, 64u + data.size());
  EXPECT_EQ(Le32(packets[0].data, 32), data.size());
  EXPECT_EQ(Le32(packets[0].data, 36), 0u);
}

struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordingEvent : public ::testing::TestWithParam<TextCase> {};

// The text is stored twice, as the packet's data and as its comment, and both must be the same
// cleaned form.
TEST_P(RecordingEvent, IsItsSafeTextAsBytesAndAsComment) {
  const TextCase& c = GetParam();
  Bytes out;
  recording::AppendEvent(out, 42, c.in);
  EXPECT_LE(out.size(), recording::EventBlockSize(c.in));
  const auto packets = Packets(Blocks(out));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].interface, 1u);
  EXPECT_EQ(packets[0].micros, 42u);
  EXPECT_EQ(std::string(packets[0].data.begin(), packets[0].data.end()), c.out);
  EXPECT_THAT(packets[0].comments, ::testing::ElementsAre(c.out));
}

// Each control byte or byte of broken UTF-8 becomes one question mark, so BrokenUtf8 gets two for
// e8 a8, then two for c0 af, three for ed a0 80 and one for f5. Blanks and whole multibyte
// characters stay. The 70000 letters are cut, since an option's length field has only 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordingEvent,
    ::testing::Values(
        TextCase{"Plain", "open path=usb#vid_1a2b&pid_3005#1-2", "open path=usb#vid_1a2b&pid_3005#1-2"},
        TextCase{"Japanese", "note text=記録", "note text=記録"},
        TextCase{"ControlBytes", std::string("a\0b\r\n\x1b[2J\x7f", 10), "a?b???[2J?"},
        TextCase{"BrokenUtf8", "x\xe8\xa8y\xc0\xaf\xed\xa0\x80\xf5z", "x??y??????z"},
        TextCase{"CutSequenceAtTheEnd", "ok\xe8\xa8", "ok??"},
        TextCase{"Huge", std::string(70000, 'a'), std::string(recording::kMaxOptionValue, 'a')}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tq::test
