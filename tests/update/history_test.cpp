/*
 * Checks the update history: a HistoryWriter appends a start record with Begin and an end record
 * with Finish, and ReadHistory joins them into entries, newest first. A start without an end is
 * told as being written while its writer lives or the scanner's lock is held, and as interrupted
 * otherwise. For that reason many tests put a writer in a block of its own: destroying it stands
 * for its program going away. Other tests damage, inflate or replace the file by hand, or take
 * away permissions, and look at the status and entries that come back.
 */
#include "platform/record_file.h"
#include "platform/scanner_lock.h"
#include "resources/texts.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"
#include "transport/scanner_claim.h"
#include "update/history_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {
namespace {

namespace fs = std::filesystem;
using update::HistoryEntry;
using update::HistoryRead;
using update::HistoryWriter;

// An entry as it stands when a write begins: ended, after, outcome and status are left at their
// defaults. Only the time varies, so entries made here belong to one scanner unless a test changes
// the serial.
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

// The same session once it has ended well. It keeps the start's time and versions before, so it
// can be compared whole with the entry read back.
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
  // Declared after dir_ because members are initialised in that order and the path is built from
  // the folder. The subfolder does not exist yet: tests that place something there by hand create
  // it first.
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
  // Two records were written, a start and an end, but they belong to one run and come back as one
  // entry.
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0], Updated("2024-05-06T07:08:09+09:00"));
}

TEST_F(HistoryTest, AFailureKeepsItsStatusAndLog) {
  // Built from Scanner(), so ended and after stay unset; the comparison of whole entries below
  // also checks that reading does not fill them in.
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
  // No record holds this word. It is given on reading, because the start has no end and its writer
  // is gone.
  expected.outcome = update::kInterrupted;
  EXPECT_EQ(read.entries[0], expected);
}

TEST_F(HistoryTest, AWriteGoingOnIsToldApartFromAnInterruptedOne) {
  {
    // Its program went without an end.
    HistoryWriter earlier(path_);
    ASSERT_TRUE(earlier.Begin(Scanner("2024-05-06T07:00:00+09:00")));
  }
  // Stays alive across the read below; this alone sets its start apart from the earlier one, as
  // neither has an end record.
  HistoryWriter now(path_);
  ASSERT_TRUE(now.Begin(Scanner("2024-05-06T08:00:00+09:00")));
  const HistoryRead read = Read();
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].outcome, update::kWriting);
  EXPECT_EQ(read.entries[1].outcome, update::kInterrupted);
}

// Each start is held by its own writer: two writes going on at once are
// both told as such, whatever sessions ended after they began, and one whose
// program went is interrupted at once. No scanner lock plays a part here.
TEST_F(HistoryTest, EveryWriteGoingOnIsWritingWhateverEndedSince) {
  const ScopedEnv noLocks("TQ_LOCK_DIR", dir_ / "no-such-folder/locks");
  // On the heap so that it can be destroyed before `second`, which is still writing at the last
  // check.
  auto first = std::make_unique<HistoryWriter>(path_);
  ASSERT_TRUE(first->Begin(Scanner("2024-05-06T07:00:00+09:00")));
  HistoryEntry other = Scanner("2024-05-06T07:01:00+09:00");
  other.serial = "B00000001";
  HistoryWriter second(path_);
  ASSERT_TRUE(second.Begin(other));
  HistoryEntry looked = Scanner("2024-05-06T07:02:00+09:00");
  looked.serial = "C00000001";
  looked.outcome = "nothing-to-do";
  looked.status = 0;
  // Finish without Begin: a session that wrote nothing to the scanner leaves an end record alone.
  // It is the newest entry and must not make the two older starts look interrupted.
  ASSERT_TRUE(HistoryWriter(path_).Finish(looked));
  const auto outcomes = [this] {
    std::vector<std::string> words;
    for (const HistoryEntry& entry : Read().entries) {
      words.push_back(entry.outcome);
    }
    return words;
  };
  using Words = std::vector<std::string>;
  EXPECT_EQ(outcomes(), (Words{"nothing-to-do", update::kWriting, update::kWriting}));
  // Destroying the writer gives up its hold on the start record without adding an end, as when its
  // program dies. Only that entry changes; the one held by `second` stays as it was.
  first.reset();
  EXPECT_EQ(outcomes(), (Words{"nothing-to-do", update::kWriting, update::kInterrupted}));
}

// The write of a scanner that a new session should know of before it offers
// an update: its newest write, when that did not end well.
struct UnfinishedCase {
  const char* name;
  std::vector<const char*> outcomes; // oldest first: "start" is a start without an end
  const char* serial;                // asked for
  std::optional<std::string> found;  // the outcome found, or none
};

// Found by GoogleTest through the argument's namespace; a failing case is then shown by its name.
void PrintTo(const UnfinishedCase& c, std::ostream* os) {
  *os << c.name;
}

class UnfinishedTest : public HistoryTest, public ::testing::WithParamInterface<UnfinishedCase> {};

// Writes one session per outcome, a minute apart and oldest first, then asks for the scanner's
// unfinished write. The minute fills a single digit, so a case can hold at most ten outcomes.
TEST_P(UnfinishedTest, TheNewestWriteOfTheScannerDecides) {
  const UnfinishedCase& c = GetParam();
  int minute = 0;
  // Turned from const char* into a std::string so that the comparisons below look at the text and
  // not at the pointers.
  for (const std::string outcome : c.outcomes) {
    const std::string time = "2024-05-06T07:0" + std::to_string(minute++) + ":00+09:00";
    HistoryWriter writer(path_);
    if (outcome == "start") {
      ASSERT_TRUE(writer.Begin(Scanner(time)));
      // Leaves the loop body without Finish; the writer is destroyed here and the start is left
      // interrupted.
      continue;
    }
    HistoryEntry entry = Scanner(time);
    entry.outcome = outcome;
    // These two outcomes stand for sessions that never wrote to the scanner, so they get no start
    // record. UnfinishedWrite has to pass over them: "failed", "nothing-to-do", "cancelled" still
    // finds the failure.
    if (outcome != "nothing-to-do" && outcome != "cancelled") {
      ASSERT_TRUE(writer.Begin(Scanner(time)));
      entry.ended = time;
      entry.status = outcome == "updated" ? 0u : 0x20312101u;
    }
    ASSERT_TRUE(writer.Finish(entry));
  }
  const std::optional<HistoryEntry> found = update::UnfinishedWrite(path_, c.serial);
  // Reduces the entry to its outcome so that finding nothing and finding the wrong write are told
  // by one comparison.
  EXPECT_EQ(found ? std::optional<std::string>(found->outcome) : std::nullopt, c.found);
}

// The names become part of the test names, where GoogleTest takes letters, digits and underscores
// but no blanks. The serial asked for may carry trailing blanks and still match the one recorded.
INSTANTIATE_TEST_SUITE_P(
    Writes, UnfinishedTest,
    ::testing::Values(
        UnfinishedCase{"NoHistory", {}, "A12345678", std::nullopt},
        UnfinishedCase{"Interrupted", {"start"}, "A12345678", update::kInterrupted},
        UnfinishedCase{"Failed", {"failed"}, "A12345678", "failed"},
        UnfinishedCase{"FailedThenLookedAt", {"failed", "nothing-to-do", "cancelled"}, "A12345678", "failed"},
        UnfinishedCase{"InterruptedThenUpdated", {"start", "updated"}, "A12345678", std::nullopt},
        UnfinishedCase{"UpdatedThenFailed", {"updated", "failed"}, "A12345678", "failed"},
        UnfinishedCase{"TrailingBlanksOfTheSerial", {"start"}, "A12345678  ", update::kInterrupted},
        UnfinishedCase{"AnotherScanner", {"start", "failed"}, "B00000001", std::nullopt},
        UnfinishedCase{"OnlySessionsWithoutAWrite", {"nothing-to-do"}, "A12345678", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Another copy of the tool (another user, another state folder) holds the
// scanner's lock: its newest start without an end is a write going on, even
// when other sessions have ended since; an older one stays interrupted.
TEST_F(HistoryTest, AStartOfAScannerLockedElsewhereIsAWriteGoingOn) {
  // Points the locks at this test's own folder, so that a lock taken on the same machine by
  // another program cannot change the outcomes.
  const ScopedEnv locks("TQ_LOCK_DIR", dir_.path());
  for (const char* time : {"2024-05-06T07:00:00+09:00", "2024-05-06T08:00:00+09:00"}) {
    // Destroyed at the end of each round, so neither start is held by a writer and the scanner's
    // lock is left to decide.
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

  // The key is made from the serial that Scanner() records; the reader has to arrive at the same
  // key to connect the lock with these entries.
  platform::ScannerLock held = platform::ScannerLock::Take(tqcommio::SerialKey("A12345678"));
  ASSERT_TRUE(held.held());
  // A scanner takes one write at a time, so the lock can speak for its newest start, the one of
  // 08:00. The start of 07:00 must have been cut off before that.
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
    // No Begin before it, yet the end record alone makes a full entry, equal to the one passed in.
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
  // Goes past HistoryWriter to put a record into the file that the writer itself would not
  // produce.
  platform::RecordFile raw = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(raw.AppendLine(R"({"record":"start","run":"1-x","time":"2024)"));
  raw.Close();
  // AppendLine closed the half record with a line feed; taking off the last byte leaves the file
  // ending in the middle of a line.
  const std::string cut = ReadFile(path_);
  WriteFile(path_, cut.substr(0, cut.size() - 1)); // no line feed: cut mid-write
  {
    HistoryWriter writer(path_);
    // The new record must not be joined to the half line, or both would be unreadable as one. Two
    // entries below show that it got a line of its own.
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
  // A raw line feed inside a value would split the record in two, as the file holds one record per
  // line; it has to be escaped on writing and restored on reading.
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
  // Adds records up to twice the limit, so that reading the end of the file cannot cover them all.
  // `written` counts them for the check below.
  for (; records.size() < 2 * update::kHistoryLimit; ++written) {
    // Each record gets its own run number: start and end are matched by run, and the entries must
    // stay distinct though their members are the same.
    records += R"({"record":"end","run":")" + std::to_string(written) + "\"," +
               update::EntryMembers(Updated("2024-05-06T07:00:00+09:00")) + "}\n";
  }
  platform::RecordFile raw = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(raw.AppendLine(records));
  raw.Close();

  const HistoryRead before = Read();
  ASSERT_EQ(before.status, HistoryRead::Status::Read);
  EXPECT_GT(before.entries.size(), 100u);
  // Fewer than were written proves that the older records were left unread; the lower bound of 100
  // proves that the zeros in front did not spoil the reading.
  EXPECT_LT(before.entries.size(), written);
  // Reading from somewhere in the file may start inside a record. That fragment must be dropped
  // and not turn up as an entry with missing members.
  for (const HistoryEntry& entry : before.entries) {
    EXPECT_EQ(entry.outcome, "updated");
  }

  {
    HistoryWriter writer(path_);
    ASSERT_TRUE(writer.Finish(Updated("2024-05-06T09:00:00+09:00")));
  }
  // The extra 1024 bytes leave room for the record this session has just added to the part kept.
  EXPECT_LE(fs::file_size(path_), update::kHistoryKept + 1024);
  const HistoryRead after = Read();
  ASSERT_FALSE(after.entries.empty());
  EXPECT_EQ(after.entries[0].time, "2024-05-06T09:00:00+09:00");
  const std::string text = ReadFile(path_);
  EXPECT_EQ(text.substr(0, 10), R"({"record":)") << "the kept part starts with a whole line";
}

// Replacing the file would take a running write's start from under its
// mark: while one is held the file is left to grow, and a later session
// trims it.
TEST_F(HistoryTest, AFileIsNotCutDownWhileAnotherRunWritesIt) {
  auto running = std::make_unique<HistoryWriter>(path_);
  // The first record of a new file, so it lies at offset 0; the question to RecordsBeingWritten
  // below relies on that.
  ASSERT_TRUE(running->Begin(Scanner("2024-05-06T08:00:00+09:00")));
  std::string records;
  for (std::size_t n = 0; records.size() <= update::kHistoryLimit; ++n) {
    records += R"({"record":"end","run":")" + std::to_string(n) + "\"," +
               update::EntryMembers(Updated("2024-05-06T07:00:00+09:00")) + "}\n";
  }
  platform::RecordFile raw = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(raw.AppendLine(records));
  raw.Close();
  {
    HistoryWriter other(path_);
    ASSERT_TRUE(other.Finish(Updated("2024-05-06T09:00:00+09:00")));
  }
  EXPECT_GT(fs::file_size(path_), update::kHistoryLimit);
  // The file kept its size and the start at offset 0 is still marked as held, so `running` did not
  // lose its mark to the other session.
  EXPECT_EQ(platform::RecordsBeingWritten(path_, {0}), std::vector<bool>{true});
  // With the last hold gone, the next session is free to cut the file down.
  running.reset();
  {
    HistoryWriter later(path_);
    ASSERT_TRUE(later.Finish(Updated("2024-05-06T10:00:00+09:00")));
  }
  EXPECT_LE(fs::file_size(path_), update::kHistoryKept + 1024);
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
  // The refusal has to come before anything is written: the link's target keeps its content to the
  // byte.
  EXPECT_EQ(ReadFile(target), "precious\n");
  EXPECT_EQ(Read().status, HistoryRead::Status::Unusable);
}
#endif

#ifndef _WIN32
// Why no record could be written is told truly: a folder this user may not
// write is no "not a regular file".
TEST_F(HistoryTest, AFolderThatCannotBeWrittenIsToldAsSuch) {
  const std::string folder = fs::path(path_).parent_path();
  fs::create_directories(folder);
  const std::string path = path_;
  // Run as an ordinary user because root is not bound by permission bits and would write to the
  // folder all the same.
  AsOrdinaryUser(
      [&folder, &path] {
        // Reading and searching stay allowed, so the fs::exists below can look into the folder;
        // only creating a file in it is denied.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        HistoryWriter writer(path);
        EXPECT_FALSE(writer.Begin(Scanner("2024-05-06T07:00:00+09:00")));
        EXPECT_STREQ(writer.Failure().c_str(), texts::console::kHistoryNoPermission);
        EXPECT_FALSE(fs::exists(path));
      },
      dir_.path());
}

TEST_F(HistoryTest, AFileThatCannotBeReadIsNotPermittedNotUnusable) {
  fs::create_directories(fs::path(path_).parent_path());
  WriteFile(path_, "");
  const std::string path = path_;
  AsOrdinaryUser(
      [&path] {
        // Write permission alone: the file is there and regular, so the reader must blame the
        // permission and not the kind of file.
        fs::permissions(path, fs::perms::owner_write);
        EXPECT_EQ(update::ReadHistory(path).status, HistoryRead::Status::NotPermitted);
      },
      dir_.path());
}
#endif

TEST_F(HistoryTest, AFolderInThePlaceOfTheFileIsNotARegularFile) {
  // Creates the last part of the path as a folder too, so history.jsonl itself is a directory.
  fs::create_directories(path_);
  HistoryWriter writer(path_);
  EXPECT_FALSE(writer.Begin(Scanner("2024-05-06T07:00:00+09:00")));
  EXPECT_STREQ(writer.Failure().c_str(), texts::console::kHistoryNotRegular);
  EXPECT_EQ(Read().status, HistoryRead::Status::Unusable);
}

TEST_F(HistoryTest, NoFileIsNoEntries) {
  const HistoryRead read = Read();
  // A history not yet begun has a status of its own, apart from a file that is there but cannot be
  // used.
  EXPECT_EQ(read.status, HistoryRead::Status::Missing);
  EXPECT_TRUE(read.entries.empty());
}

} // namespace
} // namespace tq::test
