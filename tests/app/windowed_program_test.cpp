// rv38-update as a process where no window system can be reached: --help and
// --version are answered all the same, and anything else ends with a line
// that says what is missing, not with Qt's abort.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;

class WindowedProgramTest : public RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    if (!std::filesystem::exists(program_)) {
      GTEST_SKIP() << "rv38-update is not built (no Qt)";
    }
  }

  // Runs it without a display; its exit status.
  std::optional<int> Run(const std::vector<std::string>& options) {
    std::vector<std::string> args{program_};
    args.insert(args.end(), options.begin(), options.end());
    return RunToEnd(args, {.out = dir_ / "out", .err = dir_ / "err"}, 60s);
  }
  std::string Out() const { return ReadFile(dir_ / "out"); }
  std::string Err() const { return ReadFile(dir_ / "err"); }

  const std::string program_ = ProgramPath("rv38-update");
  const ScopedEnv noDisplay_{"DISPLAY", ""};
  const ScopedEnv noWayland_{"WAYLAND_DISPLAY", ""};
  const ScopedEnv noPlatform_{"QT_QPA_PLATFORM", ""};
};

TEST_F(WindowedProgramTest, VersionAndHelpNeedNoWindowSystem) {
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"/Sum", "--version"}}) {
    EXPECT_EQ(Run(options), 0) << Err();
    EXPECT_EQ(Out().rfind("rv38-update ", 0), 0u) << Out();
    EXPECT_NE(Out().find("ファームウェア１: V16（サム E397）\n"), std::string::npos) << Out();
    EXPECT_EQ(Err(), "");
  }
  for (const char* help : {"--help", "-h"}) {
    EXPECT_EQ(Run({help}), 0) << Err();
    EXPECT_EQ(Out().rfind("使い方: rv38-update [/Sum] [/ErrLog] [/VendorId:HEX4]\n", 0), 0u) << Out();
  }
}

TEST_F(WindowedProgramTest, WithoutAWindowSystemItSaysSoAndEndsWithOne) {
  EXPECT_EQ(Run({}), 1) << Err();
  EXPECT_NE(Err().find("rv38-update: no window system could be reached"), std::string::npos) << Err();
}

} // namespace
} // namespace tq::test
