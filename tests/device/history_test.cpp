/*
 * Tests CommHistory, the ring of the last 14 frames and notes, through the lines it formats and
 * the log file it writes. Frames go in by Record and notes by RecordNote; FormatEntry renders an
 * entry with its age relative to the newest one, and WriteOut appends the version line and the
 * entries to the module's log, then empties the ring. A virtual clock makes the ages exact. The
 * global operator new and delete are replaced here as well, so plain allocations anywhere in the
 * program are counted, not just those of the history.
 */
#include "device/history.h"

#include "platform/fake/virtual_clock.h"
#include "platform/module.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
} // namespace

// Counts allocations so that a test can show that recording makes none.
// The replacements pair malloc with free, which the warning cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_allocations;
  // operator new must return a usable pointer even for size 0, while malloc(0) may return null;
  // hence one byte.
  if (void* p = std::malloc(size ? size : 1)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
// The sized form is replaced too, so that memory from malloc goes back through free whichever form
// a delete calls.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using tq::test::ReadFile;

constexpr platform::HMODULE kModule = 0x4151;

// Also checks that FormatEntry returns the length of the text it wrote, so the tests that format
// through here cover that.
std::string Entry(const CommHistory& h, int i) {
  char line[CommHistory::kLineSize];
  const int n = h.FormatEntry(i, line);
  EXPECT_EQ(n, static_cast<int>(std::strlen(line)));
  return line;
}

std::vector<std::string> Entries(const CommHistory& h) {
  std::vector<std::string> out;
  for (int i = 0; i < h.Count(); ++i) {
    out.push_back(Entry(h, i));
  }
  return out;
}

void Record(CommHistory& h, char direction, const std::string& bytes) {
  h.Record(direction, static_cast<std::int32_t>(bytes.size()), bytes.data());
}

// The byte names of one byte, as a one-byte frame renders it.
std::string NameOf(unsigned char b) {
  // The only entry is also the newest and has offset 0, so the prefix is fixed and what follows it
  // is the name.
  CommHistory h;
  h.Record(CommHistory::kSent, 1, &b);
  const std::string line = Entry(h, 0);
  const std::string prefix = "[0000000000]<(0001bytes)";
  EXPECT_TRUE(line.starts_with(prefix)) << line;
  return line.substr(prefix.size());
}

class HistoryTest : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    // WriteOut derives the log's path from the module's: tool.exe logs to tool.log in the same
    // directory.
    platform::MapModulePath(kModule, dir_ / "tool.exe");
  }
  void TearDown() override {
    platform::MapModulePath(kModule, "");
    RuntimeDirTest::TearDown();
  }
  std::string log() const { return dir_ / "tool.log"; }

  platform::fake::VirtualClock clock_{50000};
};

TEST_F(HistoryTest, ByteNames) {
  struct Case {
    unsigned char byte;
    const char* name;
  };
  // The values sit on both sides of each change of rule: 0x7E prints as itself and 0x7F as hex,
  // 0xA0 is hex and 0xA1 itself, 0xDF itself and 0xE0 hex, with 0xA5 an exception inside that
  // range.
  const Case cases[] = {
      {0x00, "[NUL]"}, {0x06, "[ACK]"}, {0x09, "[HT]"}, {0x0C, "[FF*]"}, {0x0D, "[CR]"}, {0x15, "[NAK]"},
      {0x1B, "[ESC]"}, {0x1F, "[US]"},  {0x20, " "},    {0x41, "A"},     {0x5A, "Z"},    {0x5B, "[<]"},
      {0x5C, "\\"},    {0x5D, "[>]"},   {0x5E, "^"},    {0x7E, "~"},     {0x7F, "[7f]"}, {0x80, "[80]"},
      {0xA0, "[a0]"},  {0xA1, "\xA1"},  {0xA4, "\xA4"}, {0xA5, "[a5]"},  {0xA6, "\xA6"}, {0xDF, "\xDF"},
      {0xE0, "[e0]"},  {0xFF, "[ff]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(NameOf(c.byte), c.name);
  }
}

TEST_F(HistoryTest, EveryByteNameIsShortAndNoBareBracketComesFromData) {
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string name = NameOf(static_cast<unsigned char>(b));
    ASSERT_GE(name.size(), 1u);
    ASSERT_LE(name.size(), 5u);
    // A bracket in a rendered frame's data therefore belongs to a name and is never the byte
    // itself.
    if (name.size() == 1) {
      EXPECT_EQ(static_cast<unsigned char>(name[0]), b);
      EXPECT_NE(name[0], '[');
      EXPECT_NE(name[0], ']');
    } else {
      EXPECT_EQ(name.front(), '[');
      EXPECT_EQ(name.back(), ']');
    }
  }
}

TEST_F(HistoryTest, FramesAndNotesShowOffsetsFromTheNewest) {
  CommHistory h;
  Record(h, CommHistory::kSent, "FD");
  // The first frame is now 531 ms older than the entries that follow; the minus takes the place of
  // a digit, so the offset stays ten characters wide.
  clock_.Advance(531);
  Record(h, CommHistory::kReceived, "\x06\x0D");
  h.RecordNote("Recv Error");
  EXPECT_EQ(Entries(h), (std::vector<std::string>{
                            "[-000000531]<(0002bytes)FD",
                            "[0000000000]>(0002bytes)[ACK][CR]",
                            "[0000000000];(         )Recv Error",
                        }));
}

TEST_F(HistoryTest, FailedReceiveShowsZeroLengthAndNothingAfter) {
  CommHistory h;
  // Length 0 comes with a null pointer, so Record must accept null here.
  h.Record(CommHistory::kReceived, 0, nullptr);
  clock_.Advance(2);
  h.RecordNote("Recv Error");
  EXPECT_EQ(Entries(h),
            (std::vector<std::string>{"[-000000002]>(0000bytes)", "[0000000000];(         )Recv Error"}));
}

TEST_F(HistoryTest, LongFrameShowsFullLengthAndFirst128Bytes) {
  std::string frame;
  for (int i = 0; i < 200; ++i) {
    frame.push_back(i < 128 ? 'a' : 'Z');
  }
  CommHistory h;
  Record(h, CommHistory::kSent, frame);
  EXPECT_EQ(Entry(h, 0), "[0000000000]<(0200bytes)" + std::string(128, 'a'));
}

TEST_F(HistoryTest, LineOfControlBytesIsCutAt255) {
  CommHistory h;
  Record(h, CommHistory::kSent, std::string(128, '\x01'));
  std::string full = "[0000000000]<(0128bytes)";
  for (int i = 0; i < 128; ++i) {
    full += "[SOH]";
  }
  ASSERT_EQ(full.size(), 24u + 640u);
  // Each byte takes five characters, 24 + 128 * 5 = 664 in all; the cut leaves 231 after the
  // prefix, which is 46 whole names and the opening bracket of the next.
  EXPECT_EQ(Entry(h, 0), full.substr(0, 255));
}

TEST_F(HistoryTest, FifteenthRecordDropsTheFirst) {
  CommHistory h;
  for (int i = 0; i < 14; ++i) {
    Record(h, CommHistory::kSent, "C" + std::to_string(i));
    clock_.Advance(10);
  }
  EXPECT_EQ(h.Count(), 14);
  EXPECT_EQ(Entry(h, 0), "[-000000130]<(0002bytes)C0");
  Record(h, CommHistory::kSent, "C14");
  EXPECT_EQ(h.Count(), 14);
  // Counted from the start, C1 was recorded at 10 and C14 at 140, so the new oldest entry shows
  // the same 130 that C0 did.
  EXPECT_EQ(Entry(h, 0), "[-000000130]<(0002bytes)C1");
  EXPECT_EQ(Entry(h, 13), "[0000000000]<(0003bytes)C14");
  char line[CommHistory::kLineSize];
  EXPECT_EQ(h.FormatEntry(14, line), 0);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(h.FormatEntry(-1, line), 0);
}

TEST_F(HistoryTest, OffsetsSurviveTheTickCountWrap) {
  platform::fake::VirtualClock nearWrap{0xFFFFFF00u};
  CommHistory h;
  Record(h, CommHistory::kSent, "A");
  // The tick count goes from 0xFFFFFF00 past zero to 0x10; the unsigned difference is still 0x110,
  // which is 272.
  nearWrap.Advance(0x110);
  Record(h, CommHistory::kReceived, "B");
  EXPECT_EQ(Entry(h, 0), "[-000000272]<(0001bytes)A");
}

TEST_F(HistoryTest, RecordingAllocatesNothing) {
  CommHistory h;
  const std::string frame(300, 'x');
  char line[CommHistory::kLineSize];
  // The count is taken after the strings exist, and no check runs inside the loop, as a check
  // could allocate and spoil the result.
  const long before = g_allocations.load();
  for (int i = 0; i < 1000; ++i) {
    h.Record(CommHistory::kSent, static_cast<std::int32_t>(frame.size()), frame.data());
    h.RecordNote("Send Error");
    h.FormatEntry(0, line);
  }
  h.SetVersionText("Ver(x)");
  EXPECT_EQ(g_allocations.load(), before);
}

TEST_F(HistoryTest, WriteOutWritesVersionAndEntriesThenEmpties) {
  CommHistory h;
  h.SetVersionText("Ver(TqDvRv38, S/N:A12345678, F/V:0102, F/S:ABCD, H/V:001, FP/V:0201)");
  Record(h, CommHistory::kSent, "FD");
  clock_.Advance(7);
  Record(h, CommHistory::kReceived, "[x]");
  h.WriteOut(kModule);
  const std::string version =
      "[          ];Ver(TqDvRv38, S/N:A12345678, F/V:0102, F/S:ABCD, H/V:001, FP/V:0201)\r\n";
  EXPECT_EQ(ReadFile(log()), version + "[-000000007]<(0002bytes)FD\r\n"
                                       "[0000000000]>(0003bytes)[<]x[>]\r\n");
  EXPECT_EQ(h.Count(), 0);
  // A second write-out in a row has only the version line to add.
  h.WriteOut(kModule);
  EXPECT_EQ(ReadFile(log()), version +
                                 "[-000000007]<(0002bytes)FD\r\n"
                                 "[0000000000]>(0003bytes)[<]x[>]\r\n" +
                                 version);
  EXPECT_STREQ(h.VersionText(), "Ver(TqDvRv38, S/N:A12345678, F/V:0102, F/S:ABCD, H/V:001, FP/V:0201)");
}

TEST_F(HistoryTest, ScannerBytesInTheVersionLineAreNamed) {
  CommHistory h;
  // Written as they are, the CR LF and the bracketed stamp would look like a log line of their
  // own.
  h.SetVersionText("Ver(1.0.2.3, S/N:A1\r\n[#2024/01/01 00:00:00.000]forged\x1b[2J\x7f\xb1, F/V:V15 )");
  h.WriteOut(kModule);
  EXPECT_EQ(ReadFile(log()),
            "[          ];Ver(1.0.2.3, S/N:A1[CR][LF][<]#2024/01/01 00:00:00.000[>]forged[ESC][<]2J[7f]\xb1, "
            "F/V:V15 )\r\n");
}

TEST_F(HistoryTest, EmptyHistoryWithoutVersionWritesNothing) {
  CommHistory h;
  h.WriteOut(kModule);
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(HistoryTest, WriteOutWithLogOffStillEmpties) {
  CommHistory h;
  Record(h, CommHistory::kSent, "ID");
  h.WriteOut(platform::kNoModule);
  EXPECT_EQ(h.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(HistoryTest, RingRestartsAfterWriteOut) {
  CommHistory h;
  // Twenty records overrun the ring's 14, so it is emptied in a wrapped state, and Y must still
  // come out as the only entry.
  for (int i = 0; i < 20; ++i) {
    Record(h, CommHistory::kSent, "X");
  }
  h.WriteOut(platform::kNoModule);
  Record(h, CommHistory::kSent, "Y");
  EXPECT_EQ(Entries(h), std::vector<std::string>{"[0000000000]<(0001bytes)Y"});
}

TEST_F(HistoryTest, VersionTextKeeps127Characters) {
  CommHistory h;
  const std::string longText(300, 'v');
  h.SetVersionText(longText.c_str());
  EXPECT_EQ(std::string(h.VersionText()), std::string(127, 'v'));
  h.SetVersionText("");
  EXPECT_STREQ(h.VersionText(), "");
}

TEST_F(HistoryTest, NoteTextIsCutToTheDataField) {
  CommHistory h;
  const std::string note(200, 'n');
  h.RecordNote(note.c_str());
  EXPECT_EQ(Entry(h, 0), "[0000000000];(         )" + std::string(128, 'n'));
}

} // namespace
