#include "platform/settings.h"

#include "platform/last_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using tq::test::TempDir;
using tq::test::WriteFile;

TEST(Settings, ReadsTheIntegerOfSectionAndKey) {
  struct Case {
    const char* text;
    unsigned expected;
  };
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
  WriteFile(ini, "[ErrorLog]\nNote=" + std::string(5000, 'x') + "Enable=0\nEnable=2\n");
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 2u);
}

TEST(Settings, MissingFileGivesTheDefault) {
  TempDir dir;
  const std::string ini = dir / "none.ini";
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, ini.c_str()), 1u);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::GetPrivateProfileIntA("ErrorLog", "Enable", 1, nullptr), 1u);
}

} // namespace
