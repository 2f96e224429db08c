#include "app/downloader_app.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct SwitchCase {
  std::vector<std::string> args; // after the program path
  bool sum;
  bool errLog;
  int matches;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  for (const std::string& a : c.args) {
    *os << '[' << ::testing::PrintToString(a) << ']';
  }
}

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, SetsFlagsFromWholeArguments) {
  const SwitchCase& c = GetParam();
  std::vector<std::string> words{"/Sum"}; // the program path is never a switch
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) {
    argv.push_back(w.data());
  }
  argv.push_back(nullptr);
  CDownloaderApp app;
  app.m_argc = static_cast<int>(words.size());
  app.m_argv = argv.data();

  EXPECT_EQ(app.ParseSwitches(), c.matches);
  EXPECT_EQ(app.m_bSum, c.sum);
  EXPECT_EQ(app.m_bErrLog, c.errLog);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SwitchTest,
    ::testing::Values(SwitchCase{{}, false, false, 0}, SwitchCase{{"/Sum"}, true, false, 1},
                      SwitchCase{{"/ErrLog"}, false, true, 1}, SwitchCase{{"/sum", "/ERRLOG"}, true, true, 2},
                      SwitchCase{{"/sUM", "/eRrLoG"}, true, true, 2},
                      // Repeats change nothing but count.
                      SwitchCase{{"/Sum", "/SUM", "/sum"}, true, false, 3},
                      // Anything else is no switch, and says nothing.
                      SwitchCase{{"/Sum:1", "/ErrLog=1", "Sum", "-Sum", "\\Sum", "//Sum", " /Sum", "/Sum ",
                                  "/Su", "/Summ", "/Err Log", ""},
                                 false,
                                 false,
                                 0},
                      // Full-width letters and Shift-JIS / UTF-8 bytes never fold into ASCII.
                      SwitchCase{{"/\x82\x72um", "/\xef\xbc\xb3um", "\x83\x53um"}, false, false, 0},
                      SwitchCase{{"foo", "/errlog", "bar"}, false, true, 1}));

TEST(IsSwitchTest, ComparesBytesFoldingOnlyAsciiLetters) {
  EXPECT_TRUE(IsSwitch("/SUM", "/Sum"));
  EXPECT_TRUE(IsSwitch("/errlog", "/ErrLog"));
  EXPECT_FALSE(IsSwitch("/Sum", "/ErrLog"));
  // Bytes 0xC0-0xDE are not letters here, though Latin-1 would fold them.
  EXPECT_FALSE(IsSwitch("/\xd3um", "/\xf3um"));
  EXPECT_FALSE(IsSwitch("/\xd3um", "/sum"));
  EXPECT_FALSE(IsSwitch("", "/Sum"));
}

} // namespace
