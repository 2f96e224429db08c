/*
 * Gives the end-to-end tests a fixture that starts the simulated scanner, runs the command-line
 * updater to its end and hands back its exit status, standard output as lines and standard error.
 * The commands the simulator logs go to the same folder, so a test can compare what the updater
 * said with what it sent. The string helpers build exact JSON lines, and the matchers look for
 * them in a finished run. A test that needs a scanner must start the simulator before it runs the
 * updater.
 */
#pragma once

#include "tests/console/lines.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// rv38-update-cli as a process against rv38-sim as a process, in real time,
// each test in its own runtime folder.
namespace cli_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string Bin(const char* name) {
  return tq::test::ProgramPath(name);
}

struct CliRun {
  // Stays -1 when the program did not end within the wait.
  int status = -1;
  std::vector<std::string> lines; // standard output
  std::string err;
};

inline constexpr char kCaption[] = "Vistoria W ファームウェア アップデートツール";
inline constexpr char kSuccess[] =
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。";
// Stops just inside the quotes of the answer, so a test appends ok"} or cancel"} to get the whole
// line. Each \n here is two characters, as JSON writes it.
inline const std::string kConfirmation =
    R"({"event":"message","icon":"warning","buttons":"okcancel","text":")"
    R"(スキャナとパソコンをUSBケーブルで直接接続し、\n)"
    R"(アップデート中はスキャナの電源を切ったり、カバーを閉じたりしないでください。\n)"
    R"(また、ACアダプタやUSBケーブルを抜かないでください。\n\n)"
    R"(アップデート中に他のアプリケーションを起動したり操作したりしないでください。\n)"
    R"(また、パソコンをシャットダウン/スタンバイ/休止状態にしないでください。\n\n)"
    R"(アップデートが失敗し、スキャナが起動しなくなります。","answer":")";

// The text goes in as it is, so it must already be escaped for JSON.
inline std::string StatusLine(const std::string& text) {
  return R"({"event":"text","control":1003,"name":"status","text":")" + text + "\"}";
}

// rest follows the exit number as it is and needs its own leading comma, as in
// ,"status":539033602.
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
    // The simulator's log and output files lie under dir_, so it goes before the base class tears
    // down.
    sim_.reset();
    RuntimeDirTest::TearDown();
  }

  // The simulated scanner with a short restart time and these options;
  // returns once it says it is ready.
  void StartSimulator(const std::vector<std::string>& options = {}) {
    std::vector<std::string> all{"--restart-ms=300"};
    all.insert(all.end(), options.begin(), options.end());
    sim_ = std::make_unique<tq::test::SimProcess>(
        dir_ / "commands.log", tq::test::ChildSetup{.out = dir_ / "sim.out", .err = dir_ / "sim.err"});
    ASSERT_TRUE(sim_->Start(all)) << "the simulator did not come up: "
                                  << tq::test::ReadFile(dir_ / "sim.err");
  }

  CliRun RunCli(const std::vector<std::string>& options) {
    return RunProgram(Bin("rv38-update-cli"), options);
  }

  CliRun RunProgram(const std::string& program, const std::vector<std::string>& options) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    tq::test::ChildProcess cli(args, {.out = dir_ / "cli.out", .err = dir_ / "cli.err"});
    CliRun run;
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that gives
    // back a CliRun.
    EXPECT_TRUE(cli.started());
    const std::optional<int> status = cli.Wait(120s);
    EXPECT_TRUE(status.has_value()) << "rv38-update-cli did not end";
    run.status = status.value_or(-1);
    run.lines = tq::test::SplitLines(tq::test::ReadFile(dir_ / "cli.out"));
    run.err = tq::test::ReadFile(dir_ / "cli.err");
    return run;
  }

  std::string Commands() const { return tq::test::ReadFile(dir_ / "commands.log"); }

  std::unique_ptr<tq::test::SimProcess> sim_;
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

// The closing quote is part of the prefix, so a kind that merely starts with the same letters does
// not match.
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
    // Goes past the match, so a line expected twice must also occur twice.
    ++at;
  }
}
} // namespace cli_test
