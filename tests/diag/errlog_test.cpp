#include "diag/errlog.h"

#include "diag/state.h"

#include "platform/fake/virtual_clock.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "tests/diag/support/text_mode_rule.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tq::test::ReadFile;
using tq::test::WriteFile;

constexpr platform::HMODULE kModule = 0x5150;
constexpr platform::DWORD kCallerError = 0x0BADF00D;

class ErrLogTest : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    platform::MapModulePath(kModule, exe());
    NextRun();
  }
  void TearDown() override {
    scope_.reset();
    platform::MapModulePath(kModule, "");
    RuntimeDirTest::TearDown();
  }

  // The diagnostics' state of a new run (a new context): the settings file
  // is read anew.
  void NextRun() {
    scope_.reset();
    state_ = std::make_unique<DiagState>();
    scope_.emplace(DiagSlot(), *state_);
  }

  std::string exe() const { return dir_ / "tool.exe"; }
  std::string log() const { return dir_ / "tool.log"; }
  std::string ini() const { return dir_ / "tool.ini"; }

  // 2024/05/06 07:08:09.010
  platform::fake::VirtualClock clock_{1000, {2024, 5, 1, 6, 7, 8, 9, 10}};
  std::unique_ptr<DiagState> state_;
  std::optional<platform::CurrentStateScope<DiagState>> scope_;
};

// Lines of the given lengths (CR LF included), each starting with its number.
std::string Lines(const std::vector<std::size_t>& lengths) {
  std::string out;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::string line = "L" + std::to_string(i) + ":";
    line.resize(lengths[i] - 2, 'x');
    out += line + "\r\n";
  }
  return out;
}

TEST_F(ErrLogTest, FirstLineCreatesTheFileWithStampAndCrLf) {
  ASSERT_FALSE(std::filesystem::exists(log()));
  ErrLog_Printf(kModule, "%s=%d", "value", 42);
  EXPECT_EQ(ReadFile(log()), "[#2024/05/06 07:08:09.010]value=42\r\n");
}

TEST_F(ErrLogTest, LinesAppendOldestFirstAndPutLineAddsNoStamp) {
  ErrLog_PutStamped(kModule, "first");
  ErrLog_PutLine(kModule, "[          ];plain");
  EXPECT_EQ(ReadFile(log()), "[#2024/05/06 07:08:09.010]first\r\n"
                             "[          ];plain\r\n");
}

// A path or a setting in a line cannot break it in two, nor act on a
// terminal that shows the log, nor reorder it.
TEST_F(ErrLogTest, OutsideTextStaysOneInertLine) {
  ErrLog_Printf(kModule, "History - not written: %s", "/home/ユーザー/\x1b[2Ja\r\nb\tc\u202Eexe.txt\xC2\x9B");
  EXPECT_EQ(ReadFile(log()),
            "[#2024/05/06 07:08:09.010]History - not written: /home/ユーザー/?[2Ja??b?c?exe.txt?\r\n");
}

TEST_F(ErrLogTest, SameMillisecondGivesSameStamp) {
  ErrLog_Printf(kModule, "a");
  ErrLog_Printf(kModule, "b");
  clock_.Advance(991); // 09.010 -> 10.001
  ErrLog_Printf(kModule, "c");
  EXPECT_EQ(ReadFile(log()), "[#2024/05/06 07:08:09.010]a\r\n"
                             "[#2024/05/06 07:08:09.010]b\r\n"
                             "[#2024/05/06 07:08:10.001]c\r\n");
}

TEST_F(ErrLogTest, ModuleMinusOneTouchesNothing) {
  WriteFile(ini(), "[ErrorLog]\r\nEnable=1\r\n");
  ErrLog_Printf(platform::kNoModule, "x");
  ErrLog_PutStamped(platform::kNoModule, "x");
  ErrLog_PutLine(platform::kNoModule, "x");
  EXPECT_FALSE(std::filesystem::exists(log()));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_TRUE(entry.path().filename() == "run" || entry.path().filename() == "tool.ini") << entry.path();
  }
}

TEST_F(ErrLogTest, SettingsFileSwitch) {
  struct Case {
    const char* ini; // nullptr: no settings file
    bool on;
  };
  const Case cases[] = {
      {nullptr, true},
      {"[ErrorLog]\r\nEnable=0\r\n", false},
      {"[errorlog]\nENABLE = 0\n", false},
      {"[Other]\nx=1\n[ErrorLog]\nEnable=0\n", false},
      {"[ErrorLog]\nEnable=1\n", true},
      {"[ErrorLog]\nEnable=2\n", true},
      {"[ErrorLog]\nOther=0\n", true},
      {"[Other]\nEnable=0\n", true},
      {"Enable=0\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(no file)");
    NextRun();
    std::filesystem::remove(ini());
    if (c.ini) {
      WriteFile(ini(), c.ini);
    }
    // An oversized old log shows that an off log neither trims nor appends.
    const std::string old = Lines(std::vector<std::size_t>(1100, 100));
    WriteFile(log(), old);
    ErrLog_PutLine(kModule, "new");
    const std::string now = ReadFile(log());
    if (c.on) {
      EXPECT_NE(now, old);
      EXPECT_TRUE(now.ends_with("\r\nnew\r\n"));
    } else {
      EXPECT_EQ(now, old);
    }
  }
}

TEST_F(ErrLogTest, SwitchOffKeepsTheLogFileAbsent) {
  WriteFile(ini(), "[ErrorLog]\nEnable=0\n");
  ErrLog_Printf(kModule, "x");
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(ErrLogTest, FileAtExactlyTheThresholdIsNotTrimmed) {
  const std::string old = Lines(std::vector<std::size_t>(1024, 100));
  ASSERT_EQ(old.size(), 102400u);
  WriteFile(log(), old);
  ErrLog_PutLine(kModule, "new");
  EXPECT_EQ(ReadFile(log()), old + "new\r\n");
}

TEST_F(ErrLogTest, OneByteMoreKeepsLinesEndingInTheLastTail) {
  std::vector<std::size_t> lengths(1024, 100);
  lengths[0] = 101;
  const std::string old = Lines(lengths);
  ASSERT_EQ(old.size(), 102401u);
  WriteFile(log(), old);
  ErrLog_PutLine(kModule, "new");
  // Line 204 ends at byte 20501, 81900 bytes before the end; line 203 ends
  // 82000 bytes before it and goes.
  const std::string now = ReadFile(log());
  EXPECT_EQ(now, old.substr(20401) + "new\r\n");
  EXPECT_TRUE(now.starts_with("L204:"));
  EXPECT_EQ(now.size(), 82000u + 5u);
}

TEST_F(ErrLogTest, LongLineIsJudgedPieceByPiece) {
  // A 1000-character line straddles the cut: it is read in pieces of 255, 255,
  // 255 and 237 bytes and only the pieces ending in the tail stay.
  std::vector<std::size_t> lengths(200, 100); // 20000 bytes
  lengths.push_back(1002);                    // bytes 20000 .. 21001
  lengths.insert(lengths.end(), 813, 100);
  lengths.push_back(99); // 102401 bytes in all
  std::string old = Lines(lengths);
  ASSERT_EQ(old.size(), 102401u);
  for (std::size_t i = 0; i < 1000; ++i) {
    old[20000 + i] = static_cast<char>('a' + i / 255);
  }
  WriteFile(log(), old);
  ErrLog_PutLine(kModule, "new");
  // The first piece ends at 20255 (82146 before the end, dropped); the second
  // ends at 20510 (81891 before the end, kept).
  const std::string now = ReadFile(log());
  EXPECT_EQ(now, old.substr(20255) + "new\r\n");
  EXPECT_EQ(now.substr(0, 255), std::string(255, 'b'));
}

TEST_F(ErrLogTest, TrimKeepsTheFileNearItsTail) {
  for (int i = 0; i < 2000; ++i) {
    ErrLog_Printf(kModule, "%04d %0200d", i, 0);
  }
  const auto size = std::filesystem::file_size(log());
  EXPECT_LE(size, 102400u + 229u + 26u + 2u);
  EXPECT_GE(size, 81920u - 255u);
  EXPECT_TRUE(ReadFile(log()).ends_with("1999 " + std::string(200, '0') + "\r\n"));
}

TEST_F(ErrLogTest, OverlongTextsAreCut) {
  const std::string longText(400, 't');
  const std::string stamp = "[#2024/05/06 07:08:09.010]";
  ErrLog_Printf(kModule, "%s", longText.c_str());
  ErrLog_PutStamped(kModule, longText.c_str());
  ErrLog_Printf(kModule, "%s%s", std::string(250, 'a').c_str(), std::string(50, 'b').c_str());
  const std::string expectedCut = stamp + std::string(229, 't') + "\r\n";
  EXPECT_EQ(ReadFile(log()), expectedCut + expectedCut + stamp + std::string(229, 'a') + "\r\n");
}

TEST_F(ErrLogTest, LineOf255CharactersIsWrittenWhole) {
  const std::string text(229, 'q');
  ErrLog_Printf(kModule, "%s", text.c_str());
  const std::string line = ReadFile(log());
  EXPECT_EQ(line.size(), 255u + 2u);
  EXPECT_TRUE(line.ends_with(text + "\r\n"));
}

TEST_F(ErrLogTest, FilesLieBesideTheModuleByItsBaseName) {
  struct Case {
    std::string module;
    std::string logFile;
  };
  std::filesystem::create_directories(dir_ / "a.b");
  const Case cases[] = {
      {dir_ / "noext", dir_ / "noext.log"},
      {dir_ / "a.b/tool", dir_ / "a.b/tool.log"},
      {dir_ / "two.dots.exe", dir_ / "two.dots.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    platform::MapModulePath(kModule, c.module);
    ErrLog_PutLine(kModule, "here");
    EXPECT_EQ(ReadFile(c.logFile), "here\r\n");
  }
}

TEST_F(ErrLogTest, LastErrorSurvivesEveryPath) {
  constexpr platform::HMODULE kUnmapped = 0x7777;
  const platform::HMODULE kMissingFolder = 0x7778;
  platform::MapModulePath(kMissingFolder, dir_ / "missing/tool.exe");
  struct Case {
    const char* what;
    platform::HMODULE module;
    const char* ini;
    std::size_t oldLog;
  };
  const Case cases[] = {
      {"off by -1", platform::kNoModule, nullptr, 0},
      {"no module file name", kUnmapped, nullptr, 0},
      {"log folder missing", kMissingFolder, nullptr, 0},
      {"off by Enable=0", kModule, "[ErrorLog]\nEnable=0\n", 0},
      {"first line", kModule, nullptr, 0},
      {"trim", kModule, nullptr, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextRun();
    std::filesystem::remove(ini());
    std::filesystem::remove(log());
    if (c.ini) {
      WriteFile(ini(), c.ini);
    }
    if (c.oldLog) {
      WriteFile(log(), Lines(std::vector<std::size_t>(c.oldLog, 100)));
    }
    platform::SetLastError(kCallerError);
    ErrLog_Printf(c.module, "%d", 1);
    EXPECT_EQ(platform::GetLastError(), kCallerError);
    ErrLog_PutStamped(c.module, "x");
    EXPECT_EQ(platform::GetLastError(), kCallerError);
    ErrLog_PutLine(c.module, "x");
    EXPECT_EQ(platform::GetLastError(), kCallerError);
  }
  platform::MapModulePath(kMissingFolder, "");
}

TEST_F(ErrLogTest, LogThatCannotBeOpenedLosesTheLineSilently) {
  // A folder in the log file's place can be opened neither for writing nor
  // for appending (also for root).
  std::filesystem::create_directories(log() + "/inner");
  WriteFile(log() + "/inner/keep", std::string(200000, 'k'));
  platform::SetLastError(kCallerError);
  ErrLog_PutLine(kModule, "new");
  EXPECT_EQ(platform::GetLastError(), kCallerError);
  EXPECT_TRUE(std::filesystem::is_directory(log()));
  EXPECT_EQ(ReadFile(log() + "/inner/keep").size(), 200000u);
}

TEST_F(ErrLogTest, TwoThreadsWriteWholeLinesThroughTrims) {
  constexpr int kPerThread = 400;
  auto writer = [](char tag) {
    for (int i = 0; i < kPerThread; ++i) {
      ErrLog_Printf(kModule, "%c%04d:%0220d", tag, i, 0);
    }
  };
  std::thread a(writer, 'A');
  std::thread b(writer, 'B');
  a.join();
  b.join();
  const std::string text = ReadFile(log());
  ASSERT_LT(text.size(), 2u * kPerThread * 257u); // trimmed at least once
  const std::string body = ":" + std::string(220, '0');
  std::size_t pos = 0;
  int lines = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    ASSERT_EQ(line.size(), 26u + 5u + body.size()) << line;
    EXPECT_TRUE(line.starts_with("[#2024/05/06 07:08:09.010]"));
    EXPECT_TRUE(line[26] == 'A' || line[26] == 'B');
    EXPECT_EQ(line.substr(31), body);
    pos = end + 2;
    ++lines;
  }
  EXPECT_GT(lines, 300);
}

// What lies at the log's and the settings file's names, and where they lie.
constexpr char kStamp[] = "[#2024/05/06 07:08:09.010]";

TEST_F(ErrLogTest, ASymbolicLinkAtEitherNameIsNeverFollowed) {
  const std::string other = dir_ / "someone-elses.txt";
  const std::string otherText(177000, 'o');
  struct Case {
    const char* what;
    std::string target;
    bool makeTarget;
  };
  const Case cases[] = {
      {"a large file of something else", other, true},
      {"a dangling link", dir_ / "created-by-nobody", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.makeTarget) {
      WriteFile(c.target, otherText);
    }
    std::filesystem::remove(log());
    std::filesystem::create_symlink(c.target, log());
    ErrLog_Printf(kModule, "line");
    EXPECT_TRUE(std::filesystem::is_symlink(log()));
    if (c.makeTarget) {
      EXPECT_EQ(ReadFile(c.target), otherText);
    } else {
      EXPECT_FALSE(std::filesystem::exists(c.target));
    }
  }
  // A link in the settings file's place does not switch the log off.
  NextRun();
  std::filesystem::remove(log());
  WriteFile(dir_ / "off.ini", "[ErrorLog]\nEnable=0\n");
  std::filesystem::create_symlink(dir_ / "off.ini", ini());
  ErrLog_PutLine(kModule, "on");
  EXPECT_EQ(ReadFile(log()), "on\r\n");
}

TEST_F(ErrLogTest, FifosAndDevicesNeitherHangNorAreWritten) {
  ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
  ErrLog_PutLine(kModule, "lost");
  EXPECT_EQ(std::filesystem::status(log()).type(), std::filesystem::file_type::fifo);
  // Nothing waits in the FIFO: a non-blocking reader finds it empty.
  const int fd = ::open(log().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  char byte;
  EXPECT_LE(::read(fd, &byte, 1), 0);
  ::close(fd);
  std::filesystem::remove(log());

  // A FIFO or a device as the settings file counts as no settings file.
  for (const char* what : {"fifo", "/dev/zero"}) {
    SCOPED_TRACE(what);
    NextRun();
    std::filesystem::remove(ini());
    std::filesystem::remove(log());
    if (std::string(what) == "fifo") {
      ASSERT_EQ(::mkfifo(ini().c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(what, ini());
    }
    ErrLog_PutLine(kModule, "on");
    EXPECT_EQ(ReadFile(log()), "on\r\n");
  }
}

TEST_F(ErrLogTest, AHugeLogIsCutFromItsTailAlone) {
  // 2 GiB of holes and then lines: the rule keeps the lines in the last
  // 81,920 bytes; reading it all would take far longer than the test may.
  const std::uint64_t hole = std::uint64_t{2} << 30;
  std::string lines;
  for (int i = 0; lines.size() < 90000; ++i) {
    lines += std::string(kStamp) + "line " + std::to_string(i) + std::string(60, '.') + "\r\n";
  }
  {
    const int fd = ::open(log().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, lines.data(), lines.size(), static_cast<off_t>(hole)),
              static_cast<ssize_t>(lines.size()));
    ::close(fd);
  }
  ErrLog_PutLine(kModule, "new");
  const std::string now = ReadFile(log());
  const std::size_t cut = lines.size() - 81920;
  const std::size_t lineStart = lines.rfind('\n', cut - 1) + 1;
  EXPECT_EQ(now, lines.substr(lineStart) + "new\r\n");
}

TEST_F(ErrLogTest, BesideTheProgramWhenItsFolderIsWritable) {
  EXPECT_EQ(ErrLog_FilePath(kModule), log());
  ErrLog_PutLine(kModule, "here");
  EXPECT_EQ(ReadFile(log()), "here\r\n");
  EXPECT_EQ(ErrLog_FilePath(platform::kNoModule), "");
  EXPECT_EQ(ErrLog_FilePath(0x7779), ""); // no file name
}

TEST_F(ErrLogTest, ElseUnderTheUsersStateAndConfigFolders) {
  // A folder that does not exist cannot be written by anyone, root included.
  platform::MapModulePath(kModule, "/nonexistent-rv38-folder/bin/rv38-update-cli");
  const std::string folder = stateHome() + "/rv38-update";
  const std::string expected = folder + "/rv38-update-cli.log";
  EXPECT_EQ(ErrLog_FilePath(kModule), expected);
  EXPECT_FALSE(std::filesystem::exists(stateHome())); // giving the path creates nothing
  ErrLog_Printf(kModule, "first");
  EXPECT_EQ(ReadFile(expected), std::string(kStamp) + "first\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The settings file lies under the config folder, named after the program.
  std::filesystem::create_directories(configHome() + "/rv38-update");
  WriteFile(configHome() + "/rv38-update/rv38-update-cli.ini", "[ErrorLog]\nEnable=0\n");
  NextRun();
  ErrLog_Printf(kModule, "second");
  EXPECT_EQ(ReadFile(expected), std::string(kStamp) + "first\r\n");

  // Without XDG_STATE_HOME (or with a relative one) it is ~/.local/state.
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  const std::string home = dir_ / "home";
  ::setenv("HOME", home.c_str(), 1);
  for (const char* value : {"", "relative/state"}) {
    ::setenv("XDG_STATE_HOME", value, 1);
    EXPECT_EQ(ErrLog_FilePath(kModule), home + "/.local/state/rv38-update/rv38-update-cli.log");
  }
  if (oldHome != nullptr) {
    ::setenv("HOME", savedHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(ErrLogTest, AFolderThisUserCannotWriteSendsTheLogToTheStateFolder) {
  const std::string bin = dir_ / "bin";
  std::filesystem::create_directories(bin);
  ::chmod(bin.c_str(), 0555);
  platform::MapModulePath(kModule, bin + "/tool");
  const std::string expected = stateHome() + "/rv38-update/tool.log";
  tq::test::AsOrdinaryUser([&] { EXPECT_EQ(ErrLog_FilePath(kModule), expected); });
  ::chmod(bin.c_str(), 0755);
}

TEST_F(ErrLogTest, TheSettingsAreReadOnceARun) {
  ErrLog_PutLine(kModule, "one");
  WriteFile(ini(), "[ErrorLog]\nEnable=0\n");
  ErrLog_PutLine(kModule, "two");
  EXPECT_EQ(ReadFile(log()), "one\r\ntwo\r\n");
  NextRun();
  ErrLog_PutLine(kModule, "three");
  EXPECT_EQ(ReadFile(log()), "one\r\ntwo\r\n");
}

TEST_F(ErrLogTest, AHugeSparseSettingsFileIsReadByItsHeadAlone) {
  // 2 GiB that switch the log off in their first line, then holes.
  WriteFile(ini(), "[ErrorLog]\nEnable=0\n");
  std::filesystem::resize_file(ini(), std::uint64_t{2} << 30);
  ErrLog_PutLine(kModule, "off");
  EXPECT_FALSE(std::filesystem::exists(log()));
  // Without the key in its head the log is on, as without a settings file.
  NextRun();
  WriteFile(ini(), "[ErrorLog]\n");
  std::filesystem::resize_file(ini(), std::uint64_t{2} << 30);
  ErrLog_PutLine(kModule, "on");
  EXPECT_EQ(ReadFile(log()), "on\r\n");
}

TEST_F(ErrLogTest, ALogThisUserMayWriteButNotReadGetsItsLineWithoutTheTrim) {
  const std::string old = Lines(std::vector<std::size_t>(1100, 100)); // past the threshold
  WriteFile(log(), old);
  ASSERT_EQ(::chmod(log().c_str(), 0200), 0);
  tq::test::AsOrdinaryUser([&] { ErrLog_PutLine(kModule, "new"); }, dir_.path());
  ::chmod(log().c_str(), 0600);
  EXPECT_EQ(ReadFile(log()), old + "new\r\n");
}

// CR LF lines (as the log writes them) of random lengths that fill exactly
// `bytes`; now and then a lone CR inside a line, one character like any other.
std::string CrLfLines(std::mt19937& random, std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) {
    std::size_t length = 2 + random() % 800;
    const std::size_t left = bytes - lines.size();
    if (length > left || left - length < 2) {
      length = left; // the last line takes the rest
    }
    std::string line(length - 2, static_cast<char>('a' + lines.size() % 26));
    if (line.size() > 2 && random() % 7 == 0) {
      line[line.size() / 2] = '\r';
    }
    lines += line + "\r\n";
  }
  return lines;
}

// A log past the threshold whose cut falls on the LF of a line of 256, 511
// or 766 bytes: read as text, 254 characters and CR LF are one piece of 255,
// where pieces of 255 bytes would end between the CR and the LF.
std::string CutOnTheLf(std::mt19937& random) {
  constexpr std::size_t kLengths[] = {256, 511, 766};
  const std::size_t length = kLengths[random() % std::size(kLengths)];
  const std::string before = CrLfLines(random, 20481 + random() % 100000);
  const std::string line = std::string(length - 2, 'c') + "\r\n";
  // After the line's start: the retained tail and the line up to its LF.
  return before + line + CrLfLines(random, errlog::kRetainedTail + (length - 1) - length);
}

TEST_F(ErrLogTest, TheTrimKeepsWhatReadingTheLogAsTextKeeps) {
  std::mt19937 random(20240507);
  for (int round = 0; round < 40; ++round) {
    const std::string old =
        round % 2 == 0 ? CutOnTheLf(random) : CrLfLines(random, 102401 + random() % 200000);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << old.size() << " bytes");
    WriteFile(log(), old);
    ErrLog_PutLine(kModule, "new");
    const std::string now = ReadFile(log());
    ASSERT_TRUE(now == tq::test::KeptByTheTextModeRule(old) + "new\r\n")
        << "the kept log starts " << now.substr(0, 40);
    ASSERT_FALSE(now.starts_with("\n"));
  }
}

TEST_F(ErrLogTest, ALogThatCannotBeWrittenIsFoundOnceAndItsLinesAreLost) {
  // Neither the program's folder (it does not exist) nor the state folder
  // (a file stands in its way) can take the log, whoever runs this.
  platform::MapModulePath(kModule, "/nonexistent-rv38-folder/bin/tool");
  WriteFile(dir_ / "not-a-folder", "x");
  ::setenv("XDG_STATE_HOME", (dir_ / "not-a-folder").c_str(), 1);
  const std::string expected =
      dir_ / "not-a-folder/rv38-update/tool.log" + ": its folder does not exist and cannot be made";
  EXPECT_EQ(ErrLog_Problem(), "");
  EXPECT_EQ(ErrLog_CheckPlace(kModule), expected);
  EXPECT_TRUE(ErrLog_TellProblemOnce());
  EXPECT_FALSE(ErrLog_TellProblemOnce());
  ErrLog_PutLine(kModule, "lost");
  EXPECT_EQ(ErrLog_Problem(), expected);
  EXPECT_FALSE(ErrLog_TellProblemOnce());

  // Found by a lost line too, when nobody looked before.
  NextRun();
  ErrLog_PutLine(kModule, "lost");
  EXPECT_EQ(ErrLog_Problem(), expected);
  EXPECT_TRUE(ErrLog_TellProblemOnce());

  // A log switched off, or no log at all, is no problem.
  NextRun();
  EXPECT_EQ(ErrLog_CheckPlace(platform::kNoModule), "");
  platform::MapModulePath(kModule, exe());
  EXPECT_EQ(ErrLog_CheckPlace(kModule), "");
  EXPECT_FALSE(std::filesystem::exists(log())) << "looking writes nothing";
  std::filesystem::create_directory(log());
  NextRun();
  EXPECT_EQ(ErrLog_CheckPlace(kModule), log() + ": not a regular file");
  NextRun();
  WriteFile(ini(), "[ErrorLog]\nEnable=0\n");
  EXPECT_EQ(ErrLog_CheckPlace(kModule), "");
}

} // namespace
