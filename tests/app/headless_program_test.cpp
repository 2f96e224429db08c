// The headless program as a separate process against the simulated scanner.
#include "tests/app/support/app_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

// Where the build put the programs (when the environment does not say).
#ifndef TQ_APP_BIN_DIR
#define TQ_APP_BIN_DIR "."
#endif

namespace tq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class HeadlessProgramTest : public AppTest {
protected:
  // Runs the program with these arguments; its standard output.
  std::string Run(const std::string& args, int* exitStatus) {
    const char* bin = std::getenv("TQ_BUILD_BIN");
    // An empty TQ_BUILD_BIN counts as unset; otherwise the command would look for the program in
    // the root folder.
    if (bin == nullptr || *bin == '\0') {
      bin = TQ_APP_BIN_DIR;
    }
    // Only the program's path is quoted: a folder with spaces stays one word, while the shell
    // still splits args into separate arguments.
    const std::string command = std::string("'") + bin + "/rv38-update-headless' " + args;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "cannot run " << command;
      return {};
    }
    std::string out;
    char buffer[4096];
    std::size_t n;
    // The output is read to its end before pclose, since closing earlier could stop the program
    // with SIGPIPE while it still writes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      out.append(buffer, n);
    }
    // pclose gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512 and
    // WEXITSTATUS turns it back into 2. A program ended by a signal has no exit code and is
    // reported as -1, so it cannot pass for a success.
    const int status = ::pclose(pipe);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }
};

TEST_F(HeadlessProgramTest, AgreesAndExitsWhenNothingIsToUpdate) {
  StartScanner(CurrentScanner());
  int status = -1;

  const std::string out = Run("/Sum", &status);

  EXPECT_EQ(status, 0);
  EXPECT_THAT(out, HasSubstr("[131] destroy 1"));
  EXPECT_THAT(out, HasSubstr("アップデートの必要はありません。"));
  EXPECT_THAT(out, HasSubstr("[102] input click 1004"));
  EXPECT_THAT(out, HasSubstr("[102] destroy 1"));
  EXPECT_THAT(out, Not(HasSubstr("input click 1001")));
}

TEST_F(HeadlessProgramTest, DeclinesWhenAsked) {
  int status = -1;

  const std::string out = Run("--decline", &status);

  EXPECT_EQ(status, 0);
  EXPECT_THAT(out, HasSubstr("[131] destroy 2"));
  EXPECT_THAT(out, Not(HasSubstr("[102]")));
}

} // namespace
} // namespace tq::test
