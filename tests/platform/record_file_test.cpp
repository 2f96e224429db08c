/*
 * Checks the file that records are appended to line by line, and the marks that show who is still
 * writing. A writer opens the file, appends, and then holds either the file or the record at the
 * offset of its last line; readers ask about these marks by path, and Close drops them. Other
 * tests cover what may be opened at all, how a failed open explains itself, and how the whole
 * contents are replaced.
 */
#include "platform/own_file.h"
#include "platform/record_file.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tq::test {
namespace {

namespace fs = std::filesystem;

class RecordFileTest : public ::testing::Test {
protected:
  // path_ is built from dir_, and members are initialised in the order of declaration, so dir_
  // must stay first.
  TempDir dir_;
  const std::string path_ = dir_ / "history.jsonl";
};

TEST_F(RecordFileTest, AppendsWholeLinesToANewFile) {
  platform::RecordFile file = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(file);
  EXPECT_EQ(file.size(), 0u);
  EXPECT_TRUE(file.AppendLine("one\n"));
  EXPECT_TRUE(file.AppendLine("two\n"));
  // Two lines of four bytes each, line feeds included.
  EXPECT_EQ(file.size(), 8u);
  EXPECT_EQ(ReadFile(path_), "one\ntwo\n");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // Only the owner may read or write a new file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// A line cut short by a crash stays a line of its own; the next record is whole.
TEST_F(RecordFileTest, ALineCutShortGetsItsLineFeedBeforeTheNextRecord) {
  // The second line has no line feed, as if its writer had stopped halfway. Without the added one
  // the next record would be glued to it, and both would be unreadable.
  WriteFile(path_, "whole\n{\"record\":\"st");
  platform::RecordFile file = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file.AppendLine("next\n"));
  EXPECT_EQ(ReadFile(path_), "whole\n{\"record\":\"st\nnext\n");
}

TEST_F(RecordFileTest, AFolderAtThePathIsNotOpened) {
  fs::create_directory(path_);
  EXPECT_FALSE(platform::RecordFile::OpenForAppending(path_));
  EXPECT_FALSE(platform::IsBeingWritten(path_));
}

#ifndef _WIN32
TEST_F(RecordFileTest, ASymbolicLinkIsNeitherFollowedNorWrittenThrough) {
  const std::string target = dir_ / "elsewhere";
  WriteFile(target, "precious\n");
  fs::create_symlink(target, path_);
  EXPECT_FALSE(platform::RecordFile::OpenForAppending(path_));
  // The link is refused by the look as well, so the state of the target is not reported under the
  // name of the link.
  EXPECT_FALSE(platform::IsBeingWritten(path_));
  EXPECT_EQ(ReadFile(target), "precious\n");
}

// Opening a FIFO for writing normally waits until someone reads from it. Nobody does here, so an
// open that waits would hang the test.
TEST_F(RecordFileTest, AFifoIsTurnedAwayWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_FALSE(platform::RecordFile::OpenForAppending(path_));
}
#endif

TEST_F(RecordFileTest, IsBeingWrittenWhileHeldAndNoLonger) {
  platform::RecordFile file = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(file);
  // Opening alone marks nothing; the file counts as being written only once HoldForWriting has
  // succeeded.
  EXPECT_FALSE(platform::IsBeingWritten(path_));
  ASSERT_TRUE(file.HoldForWriting());
  EXPECT_TRUE(platform::IsBeingWritten(path_));
  // The hold does not stand in the way of reading.
  ASSERT_TRUE(file.AppendLine("line\n"));
  platform::OwnFile reader = platform::OwnFile::OpenForReading(path_);
  ASSERT_TRUE(reader);
  char buffer[8] = {};
  EXPECT_EQ(reader.ReadAt(0, buffer, 5), 5);
  // A second writer cannot take it.
  platform::RecordFile other = platform::RecordFile::OpenForAppending(path_);
  // A second open is allowed, as several writers may append; what fails is the hold, since the
  // first writer has it.
  EXPECT_FALSE(other.HoldForWriting());
  file.Close();
  EXPECT_FALSE(platform::IsBeingWritten(path_));
}

// Each writer marks the record it began; a reader's look takes nothing, so
// a writer that begins while someone looks still gets its mark.
TEST_F(RecordFileTest, EachWriterHoldsItsOwnRecordAndALookTakesNothing) {
  platform::RecordFile first = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(first.AppendLine("first\n"));
  EXPECT_EQ(first.lastLineOffset(), 0u);
  ASSERT_TRUE(first.HoldRecord(first.lastLineOffset()));
  platform::RecordFile second = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(second.AppendLine("second\n"));
  EXPECT_EQ(second.lastLineOffset(), 6u);
  // The records begin at 0 and at 6, the length of "first\n". The offset 13 is the end of the
  // file, where no record has begun, so its answer stays false throughout.
  const std::vector<std::uint64_t> both{0, 6, 13};
  // The second writer has appended its line but not yet marked it, so the line alone does not
  // count as being written.
  EXPECT_EQ(platform::RecordsBeingWritten(path_, both), (std::vector<bool>{true, false, false}));
  ASSERT_TRUE(second.HoldRecord(second.lastLineOffset()));
  EXPECT_EQ(platform::RecordsBeingWritten(path_, both), (std::vector<bool>{true, true, false}));
  first.Close();
  // Closing one writer drops its own mark and leaves the other's, though both are on the same
  // file.
  EXPECT_EQ(platform::RecordsBeingWritten(path_, both), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(platform::AnyRecordBeingWritten(path_));
  second.Close();
  EXPECT_EQ(platform::RecordsBeingWritten(path_, both), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(platform::AnyRecordBeingWritten(path_));
  EXPECT_EQ(ReadFile(path_), "first\nsecond\n");
}

// A line cut short gets its line feed first: the record begins after it.
TEST_F(RecordFileTest, TheLastLineBeginsAfterTheLineFeedAddedForACutLine) {
  WriteFile(path_, "cut");
  platform::RecordFile file = platform::RecordFile::OpenForAppending(path_);
  ASSERT_TRUE(file.AppendLine("next\n"));
  // Three bytes of "cut" and the added line feed put the new record at offset 4.
  EXPECT_EQ(file.lastLineOffset(), 4u);
}

TEST_F(RecordFileTest, AFailedOpenSaysWhy) {
  fs::create_directory(path_);
  EXPECT_EQ(platform::RecordFile::OpenForAppending(path_).openError(),
            platform::RecordOpenError::kNotRegular);
  EXPECT_EQ(platform::RecordFile::OpenForAppending(dir_ / "other.jsonl").openError(),
            platform::RecordOpenError::kNone);
#ifndef _WIN32
  const std::string folder = dir_ / "closed";
  fs::create_directory(folder);
  // Root may write into a folder whatever its mode, so the refusal can be seen only as an ordinary
  // user.
  AsOrdinaryUser(
      [&folder] {
        // Without the write permission no file can be created in the folder, though it can still
        // be listed and entered.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(platform::RecordFile::OpenForAppending(folder + "/history.jsonl").openError(),
                  platform::RecordOpenError::kNotPermitted);
      },
      dir_.path());
#endif
}

TEST_F(RecordFileTest, ReplacingLeavesTheNewContentsAndNoStrayFile) {
  WriteFile(path_, "old old old\n");
  ASSERT_TRUE(platform::ReplaceFileContents(path_, "new\n"));
  EXPECT_EQ(ReadFile(path_), "new\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) {
    ++files;
  }
  // A temporary file left beside the new one would make this 2.
  EXPECT_EQ(files, 1u);
}

#ifndef _WIN32
TEST_F(RecordFileTest, ReplacingASymbolicLinkReplacesTheLinkNotItsTarget) {
  const std::string target = dir_ / "elsewhere";
  WriteFile(target, "precious\n");
  fs::create_symlink(target, path_);
  // Writing through the path would change the target and keep the link. Here the name itself gets
  // a new file, so the target stays as it was.
  ASSERT_TRUE(platform::ReplaceFileContents(path_, "new\n"));
  EXPECT_FALSE(fs::is_symlink(path_));
  EXPECT_EQ(ReadFile(path_), "new\n");
  EXPECT_EQ(ReadFile(target), "precious\n");
}
#endif

} // namespace
} // namespace tq::test
