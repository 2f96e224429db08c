#include "device/library.h"
#include "device/tqdv.h"
#include "tests/support/temp_dir.h"
#include "transport/tqcommio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// The whole tool in real time: the simulated scanner as a process of its own,
// the windowless tool playing the user through agreement, initialisation,
// both downloads, both restarts and the read-back.
namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string BinDir() {
  if (const char* bin = std::getenv("TQ_BUILD_BIN"); bin != nullptr && *bin != '\0') {
    return bin;
  }
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// A child process with its output in a file; killed if still running at the end.
class Child {
public:
  Child(const std::vector<std::string>& args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status, or nothing when it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > until) {
        return std::nullopt;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  void Terminate() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      Wait(5s);
    }
  }

private:
  pid_t pid_ = -1;
};

std::string Field(const char* text, std::size_t n) {
  return std::string(text, ::strnlen(text, n));
}

class EndToEndTest : public RuntimeDirTest {};

TEST_F(EndToEndTest, WholeToolUpdatesTheSimulatedScanner) {
  const std::string bin = BinDir();
  const std::string simPath = bin + "/rv38-sim";
  const std::string toolPath = bin + "/rv38-update-headless";
  if (!fs::exists(simPath) || !fs::exists(toolPath)) {
    GTEST_SKIP() << "needs rv38-sim and rv38-update-headless in " << bin;
  }

  Child scanner({simPath, "--restart-ms=1000", "--log=" + (dir_ / "commands.log")}, dir_ / "sim.out");
  ASSERT_TRUE(scanner.started());
  const fs::path devices = fs::path(runtimeDir()) / "devices";
  const auto until = std::chrono::steady_clock::now() + 10s;
  auto present = [&] {
    std::error_code ec;
    return fs::exists(devices, ec) && !fs::is_empty(devices, ec);
  };
  while (!present() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(present()) << ReadFile(dir_ / "sim.out");

  Child tool({toolPath, "/ErrLog", "--log-dir=" + dir_.path()}, dir_ / "tool.out");
  ASSERT_TRUE(tool.started());
  const std::optional<int> exit = tool.Wait(5min);
  const std::string shown = ReadFile(dir_ / "tool.out");
  ASSERT_TRUE(exit.has_value()) << shown;
  EXPECT_THAT(shown,
              ::testing::HasSubstr(
                  "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。"))
      << shown;

  // Both images went out once, each followed by its restart.
  const std::string commands = ReadFile(dir_ / "commands.log");
  EXPECT_THAT(commands, ::testing::HasSubstr(" PD0\n"));
  EXPECT_THAT(commands, ::testing::HasSubstr(" PD1\n"));
  EXPECT_THAT(ReadFile(dir_ / "sim.out"), ::testing::HasSubstr("firmware 2 installed"));

  // Ask the scanner ourselves what it reports now.
  TqCommIo_Initialize(platform::kNoModule);
  TqDv_Initialize(platform::kNoModule);
  TQDV_HANDLE handle = nullptr;
  ASSERT_EQ(TqDv_OpenSingle(&handle), TQDV_STS_SUCCESS) << ReadFile(dir_ / "sim.out");
  TQ_DV_INFO info{};
  const TqStatus read = TqDv_GetInfo(handle, &info);
  TqDv_Close(handle);
  ASSERT_EQ(read, TQDV_STS_SUCCESS);
  EXPECT_EQ(Field(info.szFw1Version, 5), "V16 ");
  EXPECT_EQ(Field(info.szFw1Sum, 5), "E397");
  EXPECT_EQ(Field(info.szFw2Version, 5), "V13 ");
  EXPECT_EQ(Field(info.szFw2Sum, 5), "B073");
  TqDv_Terminate();

  scanner.Terminate();
}

} // namespace
} // namespace tq::test
