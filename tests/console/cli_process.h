#pragma once

#include "tests/console/lines.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// rv38-update-cli as a process against rv38-sim as a process, in real time,
// each test in its own runtime folder.
namespace cli_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string Bin(const char* name) {
  const char* dir = std::getenv("TQ_BUILD_BIN");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

// A child with standard input from /dev/null and its output in files; killed
// when still running at the end.
class Child {
public:
  Child(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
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
  ~Child() { Stop(SIGKILL); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool running() { return pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == 0; }

  // The exit status, or nothing when it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
      }
      if (std::chrono::steady_clock::now() >= until) {
        return std::nullopt;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  void Stop(int signal) {
    if (pid_ > 0) {
      ::kill(pid_, signal);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  pid_t pid_ = -1;
  int status_ = 0;
};

struct CliRun {
  int status = -1;
  std::vector<std::string> lines; // standard output
  std::string err;
};

inline constexpr char kCaption[] = "Vistoria W ファームウェア アップデートツール";
inline constexpr char kSuccess[] =
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。";
inline const std::string kConfirmation =
    R"({"event":"message","icon":"warning","buttons":"okcancel","text":")"
    R"(スキャナとパソコンをUSBケーブルで直接接続し、\n)"
    R"(アップデート中はスキャナの電源を切ったり、カバーを閉じたりしないでください。\n)"
    R"(また、ACアダプタやUSBケーブルを抜かないでください。\n\n)"
    R"(アップデート中に他のアプリケーションを起動したり操作したりしないでください。\n)"
    R"(また、パソコンをシャットダウン/スタンバイ/休止状態にしないでください。\n\n)"
    R"(アップデートが失敗し、スキャナが起動しなくなります。","answer":")";

inline std::string StatusLine(const std::string& text) {
  return R"({"event":"text","control":1003,"name":"status","text":")" + text + "\"}";
}

inline std::string ResultLine(const std::string& reason, int exit, const std::string& rest = "") {
  return R"({"event":"result","reason":")" + reason + R"(","exit":)" + std::to_string(exit) + rest + "}";
}

class CliProcess : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    for (const char* program : {"rv38-update-cli", "rv38-sim"}) {
      ASSERT_TRUE(fs::exists(Bin(program))) << Bin(program) << " is not built";
    }
  }

  void TearDown() override {
    sim_.reset();
    RuntimeDirTest::TearDown();
  }

  // The simulated scanner with a short restart time and these options;
  // returns once its device is there.
  void StartSimulator(std::vector<std::string> options = {}) {
    std::vector<std::string> args{Bin("rv38-sim"), "--restart-ms=300", "--log=" + (dir_ / "commands.log")};
    args.insert(args.end(), options.begin(), options.end());
    sim_ = std::make_unique<Child>(args, dir_ / "sim.out", dir_ / "sim.err");
    ASSERT_TRUE(sim_->started());
    const fs::path device =
        fs::path(runtimeDir()) / "devices" / (std::string("usb#vid_") + TQ_USB_VENDOR_ID + "&pid_3005#sim");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(device)) {
      ASSERT_TRUE(sim_->running()) << tq::test::ReadFile(dir_ / "sim.err");
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the simulator did not come up";
      std::this_thread::sleep_for(10ms);
    }
  }

  CliRun RunCli(const std::vector<std::string>& options) {
    return RunProgram(Bin("rv38-update-cli"), options);
  }

  CliRun RunProgram(const std::string& program, const std::vector<std::string>& options) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    Child cli(args, dir_ / "cli.out", dir_ / "cli.err");
    CliRun run;
    EXPECT_TRUE(cli.started());
    const std::optional<int> status = cli.Wait(120s);
    EXPECT_TRUE(status.has_value()) << "rv38-update-cli did not end";
    run.status = status.value_or(-1);
    run.lines = tq::test::SplitLines(tq::test::ReadFile(dir_ / "cli.out"));
    run.err = tq::test::ReadFile(dir_ / "cli.err");
    return run;
  }

  std::string Commands() const { return tq::test::ReadFile(dir_ / "commands.log"); }

  std::unique_ptr<Child> sim_;
};

inline std::string Dump(const CliRun& run) {
  std::string all;
  for (const std::string& line : run.lines) {
    all += line + "\n";
  }
  return all + "--- stderr:\n" + run.err;
}

inline bool Has(const CliRun& run, const std::string& line) {
  return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

inline bool HasEvent(const CliRun& run, const std::string& kind) {
  const std::string prefix = R"({"event":")" + kind + "\"";
  return std::any_of(run.lines.begin(), run.lines.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// The lines appear in this order (others may lie between).
inline void ExpectInOrder(const CliRun& run, const std::vector<std::string>& expected) {
  auto at = run.lines.begin();
  for (const std::string& line : expected) {
    at = std::find(at, run.lines.end(), line);
    ASSERT_NE(at, run.lines.end()) << "missing or out of order: " << line << "\n" << Dump(run);
    ++at;
  }
}
} // namespace cli_test
