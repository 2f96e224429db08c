#include "platform/record_file.h"
#include "platform/scanner_lock.h"
#include "tests/support/temp_dir.h"
#include "transport/scanner_claim.h"
#include "update/history_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tq::test {
namespace {

namespace fs = std::filesystem;
using update::HistoryEntry;
using update::HistoryRead;
using update::HistoryWriter;

HistoryEntry Scanner(const std::string& time) {
  HistoryEntry entry;
  entry.time = time;
  entry.program = "rv38-update-cli";
  entry.device = "/run/tq/devices/usb#vid_0000&pid_3005#sim";
  entry.model = "RV-38T/LM";
  entry.serial = "A12345678";
  entry.before = update::FirmwareVersions{"V15 ", "D1A2", "V12 ", "A0B1"};
  return entry;
}

HistoryEntry Updated(const std::string& time) {
  HistoryEntry entry = Scanner(time);
  entry.ended = "2024-05-06T07:10:00+09:00";
  entry.after = update::FirmwareVersions{"V16 ", "E397", "V13 ", "B073"};
  entry.outcome = "updated";
  entry.status = 0;
  return entry;
}

class HistoryTest : public ::testing::Test {
protected:
  HistoryRead Read() const { return update::ReadHistory(path_); }

  TempDir dir_;
  const std::string path_ = dir_ / "rv38-update/history.jsonl";
};

TEST_F(HistoryTest, AnUpdateIsOneEntryWithItsVersionsBeforeAndAfter) {
  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Begin(Scanner("2024-05-06T07:08:09+09:00")));
    ASSERT_TRUE(writer.Finish(Updated("2024-05-06T07:08:09+09:00")));
  }
  const HistoryRead read = Read();
  ASSERT_EQ(read.status, HistoryRead::Status::Read);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0], Updated("2024-05-06T07:08:09+09:00"));
}

TEST_F(HistoryTest, AFailureKeepsItsStatusAndLog) {
  HistoryEntry failed = Scanner("2024-05-06T07:08:09+09:00");
  failed.outcome = "failed";
  failed.status = 0x20312101;
  failed.log = dir_ / "rv38-update-cli.log";
  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Begin(Scanner("2024-05-06T07:08:09+09:00")));
    ASSERT_TRUE(writer.Finish(failed));
  }
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0], failed);
}

// Killed while writing: the start record is all there is, and says so.
TEST_F(HistoryTest, AWriteThatNeverEndedIsInterrupted) {
  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Begin(Scanner("2024-05-06T07:08:09+09:00")));
  }
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 1u);
  HistoryEntry expected = Scanner("2024-05-06T07:08:09+09:00");
  expected.outcome = update::kInterrupted;
  EXPECT_EQ(read.entries[0], expected);
}

TEST_F(HistoryTest, AWriteGoingOnIsToldApartFromAnInterruptedOne) {
  HistoryWriter earlier(path_);
  ASSERT_TRUE(earlier.Begin(Scanner("2024-05-06T07:00:00+09:00")));
  HistoryWriter now(path_);
  ASSERT_TRUE(now.Begin(Scanner("2024-05-06T08:00:00+09:00")));
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].outcome, update::kWriting);
  EXPECT_EQ(read.entries[1].outcome, update::kInterrupted);
}

// Another copy of the tool (another user, another state folder) holds the
// scanner's lock: its newest start without an end is a write going on, even
// when other sessions have ended since; an older one stays interrupted.
TEST_F(HistoryTest, AStartOfAScannerLockedElsewhereIsAWriteGoingOn) {
  const ScopedEnv locks("TQ_LOCK_DIR", dir_.path());
  for (const char* time : {"2024-05-06T07:00:00+09:00", "2024-05-06T08:00:00+09:00"}) {
    HistoryWriter started(path_);
    ASSERT_TRUE(started.Begin(Scanner(time)));
  }
  HistoryEntry other = Updated("2024-05-06T09:00:00+09:00");
  other.serial = "B00000001";
  ASSERT_TRUE(HistoryWriter(path_).Finish(other));
  const auto outcomes = [this] {
    std::vector<std::string> words;
    for (const HistoryEntry& entry : Read().entries) {
      words.push_back(entry.outcome);
    }
    return words;
  };
  using Words = std::vector<std::string>;
  EXPECT_EQ(outcomes(), (Words{"updated", update::kInterrupted, update::kInterrupted}));

  platform::ScannerLock held = platform::ScannerLock::Take(tqcommio::SerialKey("A12345678"));
  ASSERT_TRUE(held.held());
  EXPECT_EQ(outcomes(), (Words{"updated", update::kWriting, update::kInterrupted}));
  held.Release();
  EXPECT_EQ(outcomes(), (Words{"updated", update::kInterrupted, update::kInterrupted}));
}

TEST_F(HistoryTest, EntriesComeNewestFirstAndSessionsWithoutAWriteHaveOne) {
  HistoryEntry nothing = Scanner("2024-05-06T09:00:00+09:00");
  nothing.outcome = "nothing-to-do";
  nothing.status = 0;
  {
    HistoryWriter first(path_);
    ASSERT_TRUE(first.Begin(Scanner("2024-05-06T07:00:00+09:00")));
  }
  {
    HistoryWriter second(path_);
    ASSERT_TRUE(second.Begin(Scanner("2024-05-06T08:00:00+09:00")));
    ASSERT_TRUE(second.Finish(Updated("2024-05-06T08:00:00+09:00")));
  }
  {
    HistoryWriter third(path_);
    ASSERT_TRUE(third.Finish(nothing));
  }
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0], nothing);
  EXPECT_EQ(read.entries[1].outcome, "updated");
  EXPECT_EQ(read.entries[2].outcome, update::kInterrupted);
}

// A crash in the middle of a write left half a line: it is skipped, and the
// records before and after it are read whole.
TEST_F(HistoryTest, AHalfWrittenLineIsSkipped) {
  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Finish(Updated("2024-05-06T07:00:00+09:00")));
  }
  platform::RecordFile raw = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(raw.AppendLine(R"({"record":"start","run":"1-x","time":"2024)"));
  raw.Close();
  const std::string cut = ReadFile(path_);
  WriteFile(path_, cut.substr(0, cut.size() - 1)); // no line feed: cut mid-write
  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Finish(Updated("2024-05-06T08:00:00+09:00")));
  }
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].time, "2024-05-06T08:00:00+09:00");
  EXPECT_EQ(read.entries[1].time, "2024-05-06T07:00:00+09:00");
}

TEST_F(HistoryTest, TheScannersBytesComeBackAsTheyWere) {
  HistoryEntry odd = Updated("2024-05-06T07:00:00+09:00");
  odd.serial = "\x1b[2J\"\\";
  odd.before->firmware1 = "V\t5\n";
  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Finish(odd));
  }
  EXPECT_EQ(ReadFile(path_).find('\x1b'), std::string::npos) << "a raw escape in the file";
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0], odd);
}

// Grown far past its bound (by hand, or a trim that never happened): reading
// looks at the end only, and the next session cuts it down to whole lines.
TEST_F(HistoryTest, AHugeFileIsReadFromItsEndAndCutDownByTheNextSession) {
  fs::create_directories(fs::path(path_).parent_path());
  WriteFile(path_, "");
  fs::resize_file(path_, 8 * 1024 * 1024); // 8 MiB of zeros, then records
  std::string records;
  std::size_t written = 0;
  for (; records.size() < 2 * update::kHistoryLimit; ++written) {
    records += R"({"record":"end","run":")" + std::to_string(written) + "\"," +
               update::EntryMembers(Updated("2024-05-06T07:00:00+09:00")) + "}\n";
  }
  platform::RecordFile raw = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(raw.AppendLine(records));
  raw.Close();

  const HistoryRead before = Read();
  ASSERT_EQ(before.status, HistoryRead::Status::Read);
  EXPECT_GT(before.entries.size(), 100u);
  EXPECT_LT(before.entries.size(), written);
  for (const HistoryEntry& entry : before.entries) {
    EXPECT_EQ(entry.outcome, "updated");
  }

  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Finish(Updated("2024-05-06T09:00:00+09:00")));
  }
  EXPECT_LE(fs::file_size(path_), update::kHistoryKept + 1024);
  const HistoryRead after = Read();
  ASSERT_FALSE(after.entries.empty());
  EXPECT_EQ(after.entries[0].time, "2024-05-06T09:00:00+09:00");
  const std::string text = ReadFile(path_);
  EXPECT_EQ(text.substr(0, 10), R"({"record":)") << "the kept part starts with a whole line";
}

#ifndef _WIN32
TEST_F(HistoryTest, ASymbolicLinkIsNeitherWrittenThroughNorRead) {
  fs::create_directories(fs::path(path_).parent_path());
  const std::string target = dir_ / "elsewhere";
  WriteFile(target, "precious\n");
  fs::create_symlink(target, path_);
  HistoryWriter writer(path_);
  EXPECT_FALSE(writer.Finish(Updated("2024-05-06T07:00:00+09:00")));
  EXPECT_FALSE(writer.Failure().empty());
  EXPECT_EQ(ReadFile(target), "precious\n");
  EXPECT_EQ(Read().status, HistoryRead::Status::Unusable);
}
#endif

TEST_F(HistoryTest, NoFileIsNoEntries) {
  const HistoryRead read = Read();
  EXPECT_EQ(read.status, HistoryRead::Status::Missing);
  EXPECT_TRUE(read.entries.empty());
}

} // namespace
} // namespace tq::test
