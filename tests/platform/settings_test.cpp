/*
 * Feeds ini texts to GetPrivateProfileIntA and checks the integer that comes back. The tests ask
 * for Enable in ErrorLog, mostly from a tool.ini written into a temporary folder, with a default
 * that differs from what a wrong reading would give. For a file that is missing or of the wrong
 * kind they also look at GetLastError.
 */
#include "platform/settings.h"

#include "platform/last_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

using tq::test::TempDir;
using tq::test::WriteFile;

TEST(Settings, ReadsTheIntegerOfSectionAndKey) {
  struct Case {
    const char* text;
    unsigned expected;
  };
  // Names match in any letter case with blanks around them ignored, and the first match wins.
  // Digits count up to the first other character, so 12abc gives 12. Text without leading digits
  // gives 0, whereas an empty value gives the default 99.
  const Case cases[] = {
      {"[ErrorLog]\r\nEnable=0\r\n", 0},
      {"[ErrorLog]\nEnable=7\n", 7},
      {"[errorlog]\nenable=0\n", 0},
      {"  [ ERRORLOG ]  \n  Enable  =  0  \n", 0},
      {"[Other]\nEnable=0\n[ErrorLog]\nEnable=3\n", 3},
      {"[ErrorLog]\nOther=0\nEnable=4\n[Next]\nEnable=9\n", 4},
      {"[ErrorLog]\nEnable=5\nEnable=6\n", 5},
      {"; comment\n[ErrorLog]\n;Enable=0\nEnable=8", 8},
      {"\xEF\xBB\xBF[ErrorLog]\nEnable=0\n", 0},
      {"[ErrorLog]\nEnable=12abc\n", 12},
      {"[ErrorLog]\nEnable=abc\n", 0},
      {"[ErrorLog]\nEnable=-1\n", static_cast<unsigned>(-1)},
      // Missing section, key or value: the default.
      {"[Other]\nEnable=0\n", 99},
      {"Enable=0\n", 99},
      {"[ErrorLog]\nEnabled=0\n", 99},
      {"[ErrorLog]\nEnable=\n", 99},
      {"", 99},
  };
  TempDir dir;
  const std::string ini = dir / "tool.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(ini, c.text);
    EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 99, ini.c_str()), c.expected);
  }
}

TEST(Settings, OverlongLineIsSkippedWithoutLosingTheNext) {
  TempDir dir;
  const std::string ini = dir / "tool.ini";
  // The first Enable=0 is the tail of the Note line. A reader that took the long line in pieces
  // could mistake that tail for a line of its own and return 0.
  WriteFile(ini, "[ErrorLog]\nNote=" + std::string(5000, 'x') + "Enable=0\nEnable=2\n");
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 2u);
}

TEST(Settings, OnlyTheFirst64KiBAreRead) {
  TempDir dir;
  const std::string ini = dir / "tool.ini";
  std::string comments;
  // Each round adds 63 bytes, so the loop ends at 65457, 79 short of 65536. The 20 bytes of
  // section and key still fit, but after 201 more bytes of comment they start past the limit.
  while (comments.size() < 64 * 1024 - 100) {
    comments += "; " + std::string(60, 'c') + "\n";
  }
  WriteFile(ini, comments + "[ErrorLog]\nEnable=0\n");
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 0u);
  WriteFile(ini, comments + std::string(200, ';') + "\n[ErrorLog]\nEnable=0\n");
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 1u);
}

TEST(Settings, ANulByteHidesNeitherItsLineNorTheNext) {
  TempDir dir;
  const std::string ini = dir / "tool.ini";
  // Built by count, since a NUL inside a plain literal would end the string there.
  const std::string nul(1, '\0');
  struct Case {
    std::string text;
    unsigned expected;
  };
  // A NUL cuts the value, so 5, NUL, 9 reads as 5, and a key with a NUL inside it is not Enable.
  const Case cases[] = {
      {"[ErrorLog]\nNote=a" + nul + "b\nEnable=0\n", 0},  {"[ErrorLog]\n" + nul + "\nEnable=3\n", 3},
      {"[Other]" + nul + "\n[ErrorLog]\nEnable=4\n", 4},  {"[ErrorLog]\nEnable=5" + nul + "9\n", 5},
      {"[ErrorLog]\nEna" + nul + "ble=0\nEnable=6\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    WriteFile(ini, c.text);
    EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 99, ini.c_str()), c.expected);
  }
}

TEST(Settings, OnlyARegularFileIsRead) {
  TempDir dir;
  const std::string ini = dir / "tool.ini";
  const std::string real = dir / "real.ini";
  WriteFile(real, "[ErrorLog]\nEnable=0\n");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a link to a settings file", [&] { std::filesystem::create_symlink(real, ini); }},
      {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", ini); }},
      {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(ini); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the link, not its target, so real.ini outlasts the first case.
    std::filesystem::remove(ini);
    c.make();
    // Cleared first, so the error seen afterwards comes from this call.
    platform::SetLastError(platform::ERROR_SUCCESS);
    // Following the link would give the 0 stored in real.ini; the default 1 shows it was not read.
    EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 1u);
    EXPECT_NE(platform::GetLastError(), platform::ERROR_SUCCESS);
  }
}

TEST(Settings, MissingFileGivesTheDefault) {
  TempDir dir;
  const std::string ini = dir / "none.ini";
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 1u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, nullptr), 1u);
}

} // namespace
