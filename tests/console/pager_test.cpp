#include "platform/terminal.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

// The pager as the console tool starts it: which command, what it is given,
// and what happens when it cannot run or quits early.
namespace {

class Pager : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("PAGED", (dir_ / "paged").c_str(), 1);
    ::unsetenv("LESS");
  }
  void TearDown() override {
    ::unsetenv("PAGER");
    ::unsetenv("PAGED");
    ::unsetenv("LESS");
  }
  std::string Paged() const { return tq::test::ReadFile(dir_ / "paged"); }

  tq::test::TempDir dir_;
};

TEST_F(Pager, RunsTheUsersCommandWithTheTextOnItsInput) {
  ::setenv("PAGER", "cat > \"$PAGED\"", 1);
  const std::string text = "第1条\n$(touch should-not-run) `id` ;\n";
  EXPECT_TRUE(platform::ShowInPager(text));
  EXPECT_EQ(Paged(), text); // the text is data, never part of a command
}

TEST_F(Pager, LessGetsItsOptionsUnlessTheUserSetThem) {
  ::setenv("PAGER", "cat > /dev/null; printf %s \"$LESS\" > \"$PAGED\"", 1);
  EXPECT_TRUE(platform::ShowInPager("x"));
  EXPECT_EQ(Paged(), "FRX");
  ::setenv("LESS", "-S", 1);
  EXPECT_TRUE(platform::ShowInPager("x"));
  EXPECT_EQ(Paged(), "-S");
}

TEST_F(Pager, NoPagerOrOneThatCannotRunLeavesTheTextToTheCaller) {
  for (const char* pager : {"", "cat", "/nonexistent/pager", "nonexistent-pager-of-rv38 -R"}) {
    ::setenv("PAGER", pager, 1);
    EXPECT_FALSE(platform::ShowInPager("text")) << pager;
  }
}

TEST_F(Pager, APagerThatDidNotTakeTheWholeTextLeavesItToTheCaller) {
  struct Case {
    const char* pager;
    std::size_t size;
    bool taken;
  };
  const Case cases[] = {
      {"true", 10, false},                       // ends at once; the text fits the pipe
      {"head -c 1 > /dev/null", 4 << 20, false}, // reads a little of a text larger than a pipe holds
      {"cat > /dev/null", 10, true},
      {"cat > /dev/null", 4 << 20, true},
  };
  for (const Case& c : cases) {
    ::setenv("PAGER", c.pager, 1);
    EXPECT_EQ(platform::ShowInPager(std::string(c.size, 'x')), c.taken) << c.pager << ", " << c.size;
  }
}

TEST_F(Pager, APagerThatQuitsEarlyCostsNothingAndSignalsAreRestored) {
  ::setenv("PAGER", "head -c 1 > /dev/null", 1);
  // As they were, not as a shell may have left them: a job started in the
  // background by a script has SIGINT ignored.
  struct sigaction pipeBefore {};
  struct sigaction intBefore {};
  ::sigaction(SIGPIPE, nullptr, &pipeBefore);
  ::sigaction(SIGINT, nullptr, &intBefore);
  EXPECT_FALSE(platform::ShowInPager(std::string(4 << 20, 'x'))); // far more than a pipe holds
  struct sigaction after {};
  ::sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, pipeBefore.sa_handler);
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, intBefore.sa_handler);
}

} // namespace
