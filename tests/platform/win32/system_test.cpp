/*
 * Checks the platform layer on Windows by setting its answers beside those of the operating
 * system. Unqualified names such as GetLastError are the platform layer's, through the
 * using-declarations below, while names with a leading :: are the system's own. Tests that need
 * files run in the Win32System fixture's private folder. The thread's last-error value and the
 * mapped module path outlive a single call, so tests set or restore them around their checks.
 */
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/own_file.h"
#include "platform/settings.h"
#include "platform/shift_jis.h"
#include "platform/sleep_inhibitor.h"
#include "tests/platform/win32/win32_fixture.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

#include <windows.h>

namespace {

using platform::GetLastError;
using platform::GetModuleFileNameA;
using platform::GetPrivateProfileIntA;
using platform::InstanceHandle;
using platform::kSelfModule;
using platform::MapModulePath;
using platform::OwnFile;
using platform::SetLastError;
using platform::ShiftJisToUtf8;

// The codes as our last-error value gives them.
constexpr platform::DWORD kAccessDenied = ERROR_ACCESS_DENIED;
constexpr platform::DWORD kFileNotFound = ERROR_FILE_NOT_FOUND;
constexpr platform::DWORD kInsufficientBuffer = ERROR_INSUFFICIENT_BUFFER;
constexpr platform::DWORD kInvalidHandle = ERROR_INVALID_HANDLE;
constexpr platform::DWORD kSuccess = ERROR_SUCCESS;
constexpr platform::DWORD kTimeout = ERROR_TIMEOUT;

class Win32System : public tq::test::Win32Folder {};

// Reads from the file's current position to its end. The seven-byte buffer is smaller than the
// texts tested, so the position has to advance correctly from one Read to the next. The loop ends
// on zero or on a negative result, and the check after it tells the end of the file from a
// failure.
std::string Contents(OwnFile& file) {
  std::string all;
  char buf[7];
  long n;
  while ((n = file.Read(buf, sizeof buf)) > 0) {
    all.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(n, 0);
  return all;
}

TEST(Win32Module, SelfIsTheRunningExecutable) {
  char expected[MAX_PATH];
  const ::DWORD length = ::GetModuleFileNameA(nullptr, expected, sizeof expected);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(InstanceHandle(), reinterpret_cast<platform::HMODULE>(::GetModuleHandleA(nullptr)));
  for (platform::HMODULE module : {kSelfModule, InstanceHandle()}) {
    char buf[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(module, buf, sizeof buf), length);
    EXPECT_STREQ(buf, expected);
  }
  // Cut to the buffer less its NUL, as everywhere else.
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(kSelfModule, small, sizeof small), 3u);
  // The return value 3 alone looks like a short path that fitted, so the last error is what tells
  // a caller that the path was cut.
  EXPECT_EQ(GetLastError(), kInsufficientBuffer);
  EXPECT_EQ(std::string(small), std::string(expected, 3));
}

TEST(Win32Module, AMappedPathOverridesTheExecutable) {
  MapModulePath(kSelfModule, "Z:\\tmp\\tool.exe");
  char buf[MAX_PATH];
  // The mapping was made under kSelfModule but is asked for with InstanceHandle(), so both handles
  // must lead to the same entry. The length 15 leaves out the NUL.
  EXPECT_EQ(GetModuleFileNameA(InstanceHandle(), buf, sizeof buf), 15u);
  EXPECT_STREQ(buf, "Z:\\tmp\\tool.exe");
  // An empty path removes the mapping. Without this the made-up path would stay in force for later
  // tests in the same process.
  MapModulePath(kSelfModule, "");
  // The call is an argument of the string's constructor, so buf has been filled before the string
  // copies from it.
  EXPECT_NE(std::string(buf, GetModuleFileNameA(kSelfModule, buf, sizeof buf)), "Z:\\tmp\\tool.exe");
}

TEST(Win32Clock, TheSystemClockIsTheSystemsOwn) {
  // Reading the system's counter before and after ours brackets the result, so no tolerance has to
  // be chosen.
  const ::DWORD before = ::GetTickCount();
  const platform::DWORD ours = platform::GetTickCount();
  const ::DWORD after = ::GetTickCount();
  EXPECT_LE(before, ours);
  EXPECT_LE(ours, after);

  ::SYSTEMTIME theirs{};
  ::GetLocalTime(&theirs);
  platform::SYSTEMTIME local{};
  platform::GetLocalTime(&local);
  EXPECT_EQ(local.wYear, theirs.wYear);
  EXPECT_EQ(local.wMonth, theirs.wMonth);
  EXPECT_EQ(local.wDay, theirs.wDay);
  EXPECT_EQ(local.wDayOfWeek, theirs.wDayOfWeek);
  // Ours is read second, so it may be one second ahead. Counting in seconds of the day keeps that
  // true across a minute: 10:00:59 and 10:01:00 are 36059 and 36060.
  EXPECT_LE(local.wHour * 3600 + local.wMinute * 60 + local.wSecond -
                (theirs.wHour * 3600 + theirs.wMinute * 60 + theirs.wSecond),
            1);
}

TEST(Win32LastError, IsTheThreadsWin32Value) {
  ::SetLastError(1234);
  EXPECT_EQ(GetLastError(), 1234u);
  SetLastError(kTimeout);
  EXPECT_EQ(::GetLastError(), 1460u);
  // A system call that really fails must show through our GetLastError too, not only values that
  // were set by hand.
  EXPECT_EQ(::CloseHandle(nullptr), 0);
  EXPECT_EQ(GetLastError(), kInvalidHandle);
}

TEST_F(Win32System, OwnFileAppendsWholeLinesAndReadsWithoutLosingItsPlace) {
  const std::string log = path("tool.log");
  OwnFile writer = OwnFile::OpenForAppending(log);
  ASSERT_TRUE(writer.valid());
  EXPECT_EQ(writer.size(), 0u);
  // A second handle on the file while the first is still open: both must be allowed to write, and
  // each append must land behind what the other wrote.
  OwnFile other = OwnFile::OpenForAppending(log);
  ASSERT_TRUE(other.valid());
  EXPECT_TRUE(writer.Append("first ", 6, "line\r\n", 6));
  EXPECT_TRUE(other.Append("second\r\n", 8, nullptr, 0));
  // Either piece may be empty: here the first has length 0, and above the second is null with
  // length 0.
  EXPECT_TRUE(writer.Append("", 0, "third\r\n", 7));

  OwnFile reader = OwnFile::OpenForReading(log);
  ASSERT_TRUE(reader.valid());
  // 12 + 8 + 7 bytes, one term for each line appended.
  EXPECT_EQ(reader.size(), 27u);
  char buf[6] = {};
  EXPECT_EQ(reader.ReadAt(12, buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "second");
  // Offset 25 leaves 2 of the 27 bytes, so a short count is the normal answer at the end and not
  // an error.
  EXPECT_EQ(reader.ReadAt(25, buf, sizeof buf), 2) << "cut at the end";
  // The sequential read still starts at byte 0, which shows that the ReadAt calls left the reading
  // position alone.
  EXPECT_EQ(Contents(reader), "first line\r\nsecond\r\nthird\r\n");

  EXPECT_TRUE(writer.Replace("kept\r\n", 6));
  EXPECT_EQ(writer.size(), 6u);
  // The file has shrunk from 27 bytes to 6 behind this handle's back. The append must go to the
  // present end, since writing at the old one would leave a gap.
  EXPECT_TRUE(other.Append("after\r\n", 7, nullptr, 0));
  OwnFile again = OwnFile::OpenForReading(log);
  EXPECT_EQ(Contents(again), "kept\r\nafter\r\n");
}

TEST_F(Win32System, OwnFileOpensOnlyARegularFile) {
  std::filesystem::create_directory(path("folder"));
  // The pipe has to exist while the cases run, otherwise opening it would fail as not found and
  // prove nothing about the kind of file.
  const HANDLE pipe = ::CreateNamedPipeA("\\\\.\\pipe\\tq-own-file-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                         1, 64, 64, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    std::string path;
    bool notFound;
  };
  // A missing file and a missing folder on the way both count as not found. The folder, the pipe
  // and the NUL device exist, so they must fail with some other error.
  const Case cases[] = {
      {path("none.log"), true}, {path("missing\\none.log"), true},
      {path("folder"), false},  {"\\\\.\\pipe\\tq-own-file-test", false},
      {"NUL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const OwnFile reading = OwnFile::OpenForReading(c.path);
    EXPECT_FALSE(reading.valid());
    EXPECT_EQ(reading.NotFound(), c.notFound);
    EXPECT_NE(reading.openError(), kSuccess);
    // Opening for appending creates a missing file, as the test above relies on, so only the names
    // that exist must be refused here.
    if (!c.notFound) {
      EXPECT_FALSE(OwnFile::OpenForAppending(c.path).valid());
    }
  }
  ::CloseHandle(pipe);
}

TEST_F(Win32System, SettingsComeFromTheSystemsReader) {
  struct Case {
    std::string text;
    unsigned expected;
  };
  // 99 is the default passed in, so it marks the cases where no value was found. An empty value
  // gives the default, but text without a leading number gives 0, and 12abc gives 12. Of two equal
  // keys the first wins, and -1 comes back as the largest unsigned value.
  const Case cases[] = {
      {"[ErrorLog]\r\nEnable=0\r\n", 0},
      {"[ErrorLog]\nEnable=7\n", 7},
      {"[errorlog]\nenable=0\n", 0},
      {"[Other]\nEnable=0\n[ErrorLog]\nEnable=3\n", 3},
      {"[ErrorLog]\nOther=0\nEnable=4\n[Next]\nEnable=9\n", 4},
      {"[ErrorLog]\nEnable=5\nEnable=6\n", 5},
      {"; comment\n[ErrorLog]\n;Enable=0\nEnable=8", 8},
      {"[ErrorLog]\nEnable=12abc\n", 12},
      {"[ErrorLog]\nEnable=abc\n", 0},
      {"[ErrorLog]\nEnable=-1\n", static_cast<unsigned>(-1)},
      {"\xEF\xBB\xBF[ErrorLog]\nEnable=0\n", 0},
      {"  [ ERRORLOG ]  \n  Enable  =  0  \n", 0},
      {"[ErrorLog]\nNote=" + std::string(5000, 'x') + "Enable=0\nEnable=2\n", 2},
      {"[ErrorLog]\nNote=a" + std::string(1, '\0') + "b\nEnable=0\n", 0},
      {"[Other]\nEnable=0\n", 99},
      {"[ErrorLog]\nEnable=\n", 99},
      {"Enable=0\n", 99},
      {"[ErrorLog]\nEnabled=0\n", 99},
      {"", 99},
  };
  const std::string ini = path("tool.ini");
  for (const Case& c : cases) {
    // One case is over 5000 characters long, so the trace shows only its start, with line ends and
    // odd bytes escaped.
    SCOPED_TRACE(::testing::PrintToString(c.text.substr(0, 40)));
    // Each case overwrites the same path, so a value remembered from the case before would show up
    // as a failure.
    tq::test::WriteFile(ini, c.text);
    EXPECT_EQ(GetPrivateProfileIntA("ErrorLog", "Enable", 99, ini.c_str()), c.expected);
  }
}

TEST_F(Win32System, SettingsOfAMissingOrForeignFileAreTheDefault) {
  std::filesystem::create_directory(path("folder.ini"));
  const std::pair<std::string, platform::DWORD> cases[] = {
      {path("none.ini"), kFileNotFound},
      {path("folder.ini"), kAccessDenied},
      {"NUL", kAccessDenied},
  };
  for (const auto& [ini, error] : cases) {
    SCOPED_TRACE(ini);
    // Cleared for each case, so that an error left by the one before cannot pass for this one's.
    SetLastError(kSuccess);
    EXPECT_EQ(GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 1u);
    EXPECT_EQ(GetLastError(), error);
  }
}

TEST(Win32ShiftJis, CodePage932BecomesUtf8) {
  // Code page 932 mixes one-byte and two-byte characters: B1 alone is a half-width katakana, while
  // 93 AF is one kanji. EF BF BD is U+FFFD, the replacement character. In the case 82 20 z, 20
  // cannot follow a lead byte, so 82 becomes U+FFFD and 20 stays a blank.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a\r\nb", "a\r\nb"},
      {"\x93\xaf\x88\xd3\x82\xb7\x82\xe9", "同意する"},
      {"\x81\x60\x87\x40", "～①"},
      {"\xb1\xb2", "ｱｲ"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // Bytes and pairs that stand for no character; the byte after a bad
      // lead byte is read again on its own.
      {"a\x80z", "a\xEF\xBF\xBDz"},
      {"\xA0\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x82\x20z", "\xEF\xBF\xBD z"},
      {"ab\x82", "ab\xEF\xBF\xBD"},
  };
  for (const auto& [sjis, utf8] : cases) {
    SCOPED_TRACE(::testing::PrintToString(sjis));
    EXPECT_EQ(ShiftJisToUtf8(sjis), utf8);
  }
}

TEST(Win32SleepInhibitor, KeepsTheSystemAwakeWhileItLivesAndPutsTheStateBack) {
  // The execution state belongs to the thread. It is first reset to ES_CONTINUOUS alone, so that a
  // request left from earlier cannot satisfy the check inside the block.
  constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
  ::SetThreadExecutionState(ES_CONTINUOUS);
  {
    const platform::SleepInhibitor inhibitor("rv38-update", "firmware update");
    EXPECT_TRUE(inhibitor.held());
    EXPECT_EQ(inhibitor.failure(), "");
    // A call without ES_CONTINUOUS changes nothing and tells the state.
    EXPECT_EQ(::SetThreadExecutionState(0) & kAwake, kAwake);
  }
  // The block has ended the inhibitor's life, so its request must be gone from the thread's state.
  EXPECT_EQ(::SetThreadExecutionState(0) & ES_SYSTEM_REQUIRED, 0u);
}

} // namespace
