/*
 * Builds capture files in memory, many of them damaged on purpose, and checks what ReadPcapng
 * makes of them. PcapngBuilder writes the good parts, and the cases then cut, overwrite or append
 * bytes. The reader must keep the packets before the trouble and say in `stopped` at which byte
 * and why it ended; an empty text means that it reached the end. The remaining tests check the
 * facts, comments and time stamps taken from good files.
 */
#include "sim/pcapng.h"

#include "tests/sim/support/pcapng_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace tq::test {
namespace {

// Two commands with their answers, two packets a transfer, and two events.
PcapngBuilder TwoCommands() {
  // The times are microseconds and differ between steps, so a test can tell from the time which
  // packet it has.
  PcapngBuilder b;
  b.Event("open path=/dev/bus/usb/001/002", 1000);
  b.Command("ID", 2000)
      .Answer("\x06"
              "0",
              2100)
      .Answer("ID00,X", 2200);
  b.Command("MN", 3000)
      .Answer("\x06"
              "0",
              3100)
      .Answer("MN00,RV-38T/LM", 3200);
  b.Event("close path=/dev/bus/usb/001/002", 4000);
  return b;
}
// Two events give one packet each. A command gives two for itself and two for each of its two
// answers, so six: 2 + 2 * 6 = 14.
constexpr std::size_t kTwoCommandsPackets = 14;

// Lowest byte first, as the builder's files store numbers. The braces make a string of exactly
// four characters, so zero bytes stay in it.
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

struct FileCase {
  const char* name;
  // The file, and where reading is to stop in it (npos: nowhere).
  std::function<std::string(std::size_t* stop)> make;
  // How many packets must be kept although reading stopped later.
  std::size_t packets;
  const char* why; // part of PcapngFile::stopped
};

TEST(PcapngReader, ReadsGoodFilesWholeAndStopsCleanlyWhereHostileOnesGoWrong) {
  const std::size_t npos = std::string::npos;
  const FileCase cases[] = {
      {"whole",
       [](std::size_t* stop) {
         *stop = std::string::npos;
         return TwoCommands().bytes();
       },
       kTwoCommandsPackets, ""},
      {"empty",
       [](std::size_t* stop) {
         *stop = 0;
         return std::string();
       },
       0, "an empty file"},
      {"not pcapng",
       [](std::size_t* stop) {
         *stop = 0;
         return std::string("hello, this is not a capture\n");
       },
       0, "not a pcapng file"},
      {"big-endian",
       [](std::size_t* stop) {
         *stop = 0;
         std::string b = PcapngBuilder::SectionHeader({});
         // The byte-order mark follows the block's type and length, 4 bytes each. A little-endian
         // file holds it as 4D 3C 2B 1A, so this order marks a big-endian one.
         b.replace(8, 4, "\x1A\x2B\x3C\x4D");
         return b;
       },
       0, "big-endian"},
      {"cut in the last block",
       [](std::size_t* stop) {
         const std::string whole = TwoCommands().bytes();
         // The last block is built again only to learn its size: reading must stop where that
         // block begins, not at the missing bytes.
         const std::string last = PcapngBuilder::PacketBlock(1, 4000, "close path=/dev/bus/usb/001/002",
                                                             "close path=/dev/bus/usb/001/002");
         *stop = whole.size() - last.size();
         return whole.substr(0, whole.size() - 5);
       },
       kTwoCommandsPackets - 1, "cut short"},
      {"cut inside a block's first 12 bytes",
       [](std::size_t* stop) {
         const std::string whole = TwoCommands().bytes();
         *stop = whole.size();
         // The size is given because the text holds zero bytes, which would end it after the first
         // character. Twelve bytes are the least a block can have: type, length and the length
         // repeated.
         return whole + std::string("\x06\x00\x00\x00\x40", 5);
       },
       kTwoCommandsPackets, "a block cut short (5 bytes left)"},
      {"lengths at start and end differ",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         std::string block = PcapngBuilder::PacketBlock(1, 5000, "note text=x");
         // The last four bytes repeat the block's length; 12 there contradicts the true length at
         // the start.
         block.replace(block.size() - 4, 4, Le32(12));
         return b + block;
       },
       kTwoCommandsPackets, "lengths at its start and end differ"},
      {"a length that is no block's",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         // Type 6 is a packet block, but block lengths are multiples of 4, so 13 is refused before
         // the reader looks for the block's end.
         return b + Le32(6) + Le32(13) + std::string(16, 'x');
       },
       kTwoCommandsPackets, "block length 13"},
      {"a block far longer than the file",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         // This length is a multiple of 4, so only a comparison with the bytes left can catch it.
         // Added to the position in 32 bits it would wrap around.
         return b + Le32(6) + Le32(0xFFFFFFF0u) + std::string(64, 'x');
       },
       kTwoCommandsPackets, "cut short"},
      {"a packet longer than its block",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         std::string block = PcapngBuilder::PacketBlock(1, 5000, "note text=x");
         // Past the type and length (8 bytes), the interface number and the two halves of the time
         // stamp (12 bytes) stands the captured length; 0x7FFFFFF0 is 2147483632.
         block.replace(8 + 12, 4, Le32(0x7FFFFFF0u));
         return b + block;
       },
       kTwoCommandsPackets, "a packet of 2147483632 bytes"},
      {"an option running past its block",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         // The option's length becomes 0x7FF0, or 32752 bytes, in a block that holds only a short
         // comment.
         std::string block = PcapngBuilder::PacketBlock(1, 5000, "note text=x", "comment");
         // The comment option's length, after the 20 fixed bytes and the 12 padded data bytes.
         block.replace(8 + 20 + 12 + 2, 2, std::string("\xF0\x7F", 2));
         return b + block;
       },
       kTwoCommandsPackets, "option runs past its block"},
      {"a zero-filled tail",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         // A zero type with a zero length would never move a reader forward, so the tail has to be
         // recognized as a whole.
         return b + std::string(4096, '\0');
       },
       kTwoCommandsPackets, "zero bytes to the end (4096 bytes)"},
      {"an unknown block type",
       [](std::size_t* stop) {
         PcapngBuilder b = TwoCommands();
         *stop = b.bytes().size();
         b.Block(0x12345678, std::string(8, 'x'));
         // A good event behind the unknown block must not be read: the count stays at 14, which
         // shows that reading ends there and does not skip on.
         b.Event("end reason=ok exit=0", 9000);
         return b.bytes();
       },
       kTwoCommandsPackets, "unknown block type 0x12345678"},
      {"a block for local use, as the unwritten rest of a file, is read past",
       [](std::size_t* stop) {
         *stop = std::string::npos;
         PcapngBuilder b = TwoCommands();
         b.Block(0x80000F11, std::string(4000, '\0'));
         return b.bytes();
       },
       kTwoCommandsPackets, ""},
      {"a second section",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         return b + PcapngBuilder::SectionHeader({});
       },
       kTwoCommandsPackets, "a second section"},
      {"a packet of an interface not described",
       [](std::size_t* stop) {
         std::string b = TwoCommands().bytes();
         *stop = b.size();
         // The builder describes interfaces 0 and 1 only.
         return b + PcapngBuilder::PacketBlock(7, 5000, "x");
       },
       kTwoCommandsPackets, "interface 7"},
      {"a packet before any section",
       [](std::size_t* stop) {
         *stop = 0;
         return PcapngBuilder::PacketBlock(0, 1, "x");
       },
       0, "no section header first"},
      {"statistics and custom blocks are read past",
       [](std::size_t* stop) {
         *stop = std::string::npos;
         PcapngBuilder b;
         // Type 5 is interface statistics and 0x40000BAD a custom block. Both come before the
         // command, so its two packets are found only if the reader steps over them by their
         // lengths.
         b.Block(5, std::string(12, '\0')).Block(0x40000BAD, std::string(8, 'x'));
         b.Command("ID", 10);
         return b.bytes();
       },
       2, ""},
  };
  for (const FileCase& c : cases) {
    std::size_t stop = npos;
    const std::string bytes = c.make(&stop);
    const sim::PcapngFile file = sim::ReadPcapng(bytes);
    EXPECT_EQ(file.packets.size(), c.packets) << c.name;
    // npos stands for a file that is read to its end, and then no reason may be given.
    if (stop == npos) {
      EXPECT_EQ(file.stopped, "") << c.name;
      continue;
    }
    // rfind with position 0 matches only at the start of the text. The colon ends the number, so a
    // stop at byte 12 cannot pass for one at byte 120.
    EXPECT_EQ(file.stopped.rfind("byte " + std::to_string(stop) + ": ", 0), 0u)
        << c.name << ": " << file.stopped;
    EXPECT_NE(file.stopped.find(c.why), std::string::npos) << c.name << ": " << file.stopped;
  }
}

TEST(PcapngReader, GivesTheSectionsFactsTheInterfacesAndEachPacketsTimeBytesAndComment) {
  const sim::PcapngFile file = sim::ReadPcapng(TwoCommands().bytes());
  ASSERT_EQ(file.stopped, "");
  EXPECT_EQ(file.os, "Linux 6.1.0-28-amd64 x86_64");
  EXPECT_EQ(file.application, "rv38-update-cli 1.4.0");
  EXPECT_EQ(file.comments, (std::vector<std::string>{"recording: 1", "tool: rv38-update-cli 1.4.0"}));
  ASSERT_EQ(file.interfaces.size(), 2u);
  // 220 is the link type of Linux USB captures with a 64-byte header before the data; 147 is the
  // private type that carries the events.
  EXPECT_EQ(file.interfaces[0].linkType, 220);
  EXPECT_EQ(file.interfaces[1].linkType, 147);
  ASSERT_EQ(file.packets.size(), kTwoCommandsPackets);
  const sim::PcapngPacket& first = file.packets.front();
  EXPECT_EQ(first.interface, 1u);
  EXPECT_EQ(first.micros, 1000);
  EXPECT_EQ(first.data, "open path=/dev/bus/usb/001/002");
  EXPECT_EQ(first.comment, "open path=/dev/bus/usb/001/002");
  // Index 0 is the open event, 1 to 6 belong to ID, 7 and 8 to the MN command, and 9 and 10 to its
  // first answer.
  const sim::PcapngPacket& answer = file.packets[10]; // the completion of MN's first answer
  EXPECT_EQ(answer.micros, 3100);
  // The message itself starts behind the 64-byte USB header. Byte 8 of that header is the kind of
  // record, where C marks a completed transfer.
  EXPECT_EQ(answer.data.substr(64), "\x06"
                                    "0");
  EXPECT_EQ(answer.data[8], 'C');
}

TEST(PcapngReader, TimeStampsOfOtherResolutionsComeInMicroseconds) {
  // Nanoseconds (10^-9) and 2^-10 seconds per tick.
  const std::pair<char, std::int64_t> cases[] = {{9, 1'500'000}, {static_cast<char>(0x80 | 10), 1'000'000}};
  // 1,500,000 ns are 1500 microseconds. With the high bit set the resolution is a power of two:
  // 1,000,000 / 1024 s is 976.5625 s, or 976,562,500 microseconds, and the product on the way
  // there needs more than 32 bits.
  for (const auto& [resolution, ticks] : cases) {
    std::string idb;
    idb += std::string("\x93\x00\x00\x00", 4) + std::string(4, '\0'); // LINKTYPE_USER0, snap length 0
    // Option 9 with length 1 holds the resolution; three zero bytes pad it to a multiple of 4, and
    // the four zero bytes added next end the options.
    idb += std::string("\x09\x00\x01\x00", 4) + std::string(1, resolution) + std::string(3, '\0');
    idb += std::string(4, '\0');
    PcapngBuilder b;
    b.Block(1, idb);
    // The builder has described interfaces 0 and 1 already, so the one added here is number 2.
    b.Raw(PcapngBuilder::PacketBlock(2, ticks, "note text=x"));
    const sim::PcapngFile file = sim::ReadPcapng(b.bytes());
    ASSERT_EQ(file.stopped, "");
    ASSERT_EQ(file.packets.size(), 1u);
    EXPECT_EQ(file.packets[0].micros, resolution == 9 ? 1500 : 976'562'500) << int(resolution);
  }
}

} // namespace
} // namespace tq::test
