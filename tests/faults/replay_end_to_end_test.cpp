// Recordings played back: the console tool runs against rv38-sim with a
// fault, leaves its recording, and runs again against rv38-sim --replay of
// that recording. It must end the same way: exit status, JSON result, error
// log lines (without their times) and update history.
#include "sim/command_log.h"
#include "sim/recording.h"
#include "tests/support/child_process.h"
#include "tests/support/ci.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kRunLimit = 240s;
// The recorded restarts go by this much faster in the replay.
constexpr char kSpeed[] = "--replay-speed=20";
const std::vector<std::string> kToolArgs{"--accept-terms", "--yes", "--json", "/ErrLog"};

enum class Transport { kSocket, kUsb };

// One run of the console tool, as far as a replay must repeat it.
struct Session {
  std::optional<int> status;
  std::string out;
  std::string result;    // reason, exit and status of the JSON result
  std::string log;       // the error log, its times taken out
  std::string history;   // the history's entries, times and device taken out
  std::string sim;       // what the simulator said
  std::string commands;  // what it received
  std::string recording; // the recording the run left
};

std::string Field(const std::string& line, const std::string& name) {
  std::smatch m;
  const std::regex field("\"" + name + "\":(\"[^\"]*\"|[0-9]+)");
  return std::regex_search(line, m, field) ? name + "=" + m[1].str() : "";
}

// The result event's reason, exit and status.
std::string ResultOf(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(\{"event":"result"[^\n]*)"))) {
    return "no result";
  }
  const std::string line = m[0].str();
  return Field(line, "reason") + " " + Field(line, "exit") + " " + Field(line, "status");
}

// Each history entry without the fields that differ between two runs.
std::string HistoryOf(const std::string& out) {
  std::string entries;
  const std::regex entry(R"(\{"event":"history"[^\n]*)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string line = it->str();
    for (const char* name : {"outcome", "status", "model", "serial", "firmware1_before", "firmware2_before",
                             "firmware1_after", "firmware2_after", "sum1_after", "sum2_after", "problem"}) {
      entries += Field(line, name) + " ";
    }
    entries += "\n";
  }
  return entries;
}

std::string WithoutTimes(const std::string& log) {
  return std::regex_replace(log, std::regex(R"(\[#\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\]|\[-?\d{9,10}\])"),
                            "[T]");
}

std::vector<std::string> FilesBelow(const std::string& folder, const std::string& extension) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == extension) {
      found.push_back(it->path());
    }
  }
  return found;
}

// The commands that reached the scanner in a recording, as rv38-sim's
// command log writes them; how many in `count`.
std::string RecordedCommands(const std::string& path, std::size_t* count = nullptr) {
  sim::Recording recording;
  std::string error;
  EXPECT_TRUE(sim::LoadRecording(path, &recording, &error)) << error;
  std::string log;
  std::size_t n = 0;
  for (const sim::RecordedCommand& c : recording.commands) {
    if (!c.undelivered) {
      log += sim::CommandLogLine(++n, c.bytes);
    }
  }
  if (count != nullptr) {
    *count = n;
  }
  return log;
}

class ReplayEndToEnd : public RuntimeDirTest {
protected:
  // The console tool against rv38-sim with these options, in a folder of its
  // own (its copy of the tool, its error log, its state and the commands).
  Session Run(Transport transport, const std::vector<std::string>& simOptions, const std::string& name) {
    const std::string folder = dir_ / name;
    fs::create_directories(folder + "/bin");
    const std::string tool = folder + "/bin/rv38-update-cli";
    fs::copy_file(ProgramPath("rv38-update-cli"), tool);
    const std::string commandLog = folder + "/commands.log";
    const std::vector<std::pair<std::string, std::string>> env{{"XDG_STATE_HOME", folder + "/state"}};
    std::vector<std::string> program{tool};
    program.insert(program.end(), kToolArgs.begin(), kToolArgs.end());
    Session s;
    if (transport == Transport::kUsb) {
      std::vector<std::string> args{ProgramPath("rv38-sim"), "--usb", "--log=" + commandLog};
      args.insert(args.end(), simOptions.begin(), simOptions.end());
      args.push_back("--");
      args.insert(args.end(), program.begin(), program.end());
      s.status =
          RunToEnd(args, {.out = folder + "/out.txt", .err = folder + "/err.txt", .env = env}, kRunLimit);
      s.sim = ReadFile(folder + "/err.txt");
    } else {
      SimProcess scanner(commandLog, {.out = folder + "/sim.txt", .err = folder + "/sim.txt"});
      if (!scanner.Start(simOptions)) {
        ADD_FAILURE() << name << ": rv38-sim did not start";
        return s;
      }
      s.status =
          RunToEnd(program, {.out = folder + "/out.txt", .err = folder + "/err.txt", .env = env}, kRunLimit);
      scanner.Stop();
      s.sim = ReadFile(folder + "/sim.txt");
    }
    Collect(folder, tool, env, s);
    return s;
  }

  void Collect(const std::string& folder, const std::string& tool,
               const std::vector<std::pair<std::string, std::string>>& env, Session& s) {
    s.out = ReadFile(folder + "/out.txt");
    s.result = ResultOf(s.out);
    s.log = WithoutTimes(ReadFile(folder + "/bin/rv38-update-cli.log"));
    s.commands = ReadFile(folder + "/commands.log");
    const std::string history = folder + "/history.txt";
    RunToEnd({tool, "--history", "--json"}, {.out = history, .err = folder + "/history-err.txt", .env = env},
             kRunLimit);
    s.history = HistoryOf(ReadFile(history));
    const auto recordings = FilesBelow(folder + "/state", ".pcapng");
    EXPECT_EQ(recordings.size(), 1u) << folder;
    if (!recordings.empty()) {
      s.recording = recordings.front();
    }
  }

  // The same, against the replay of a recording.
  Session Replay(Transport transport, const std::string& recording, const std::string& name) {
    return Run(transport, {"--replay=" + recording, kSpeed}, name);
  }

  static void ExpectTheSameEnding(const Session& recorded, const Session& replayed) {
    ASSERT_TRUE(recorded.status.has_value()) << "the recorded run did not end";
    ASSERT_TRUE(replayed.status.has_value()) << "the replayed run did not end\n" << replayed.sim;
    EXPECT_EQ(*replayed.status, *recorded.status) << replayed.out << replayed.sim;
    EXPECT_EQ(replayed.result, recorded.result) << replayed.out << replayed.sim;
    EXPECT_EQ(replayed.log, recorded.log) << replayed.sim;
    EXPECT_EQ(replayed.history, recorded.history);
    EXPECT_FALSE(recorded.history.empty());
    // The tool sent what it sent before, nothing differed and nothing came after.
    EXPECT_EQ(replayed.commands, RecordedCommands(recorded.recording)) << replayed.sim;
  }
};

struct Fault {
  const char* name;
  Transport transport;
  std::vector<std::string> simOptions;
  const char* reason;                   // the recorded run's result reason
  std::vector<std::string> replayTells; // what the replaying simulator says
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

class EachFault : public ReplayEndToEnd, public ::testing::WithParamInterface<Fault> {};

TEST_P(EachFault, TheReplayEndsAsTheRecordedRunDid) {
  const Fault& f = GetParam();
  if (f.transport == Transport::kUsb && !Installed("/usr/bin/umockdev-run")) {
    TQ_SKIP_UNLESS_CI("umockdev is not installed");
  }
  std::vector<std::string> options = f.simOptions;
  for (std::string& o : options) {
    if (o.starts_with("--swap-in=")) {
      const std::string scenario = dir_ / "other.scenario";
      WriteFile(scenario, "serial = OTHER0001\n");
      o = "--swap-in=" + scenario;
    }
  }
  const Session recorded = Run(f.transport, options, "recorded");
  ASSERT_FALSE(recorded.recording.empty());
  EXPECT_NE(recorded.result.find(std::string("reason=\"") + f.reason + "\""), std::string::npos)
      << recorded.out;
  const Session replayed = Replay(f.transport, recorded.recording, "replayed");
  ExpectTheSameEnding(recorded, replayed);
  for (const std::string& told : f.replayTells) {
    EXPECT_NE(replayed.sim.find(told), std::string::npos) << told << "\n" << replayed.sim;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EachFault,
    ::testing::Values(
        Fault{"Updated",
              Transport::kSocket,
              {"--restart-ms=300"},
              "updated",
              {"no descriptors", "restarting, back in", "the last recorded command"}},
        Fault{"RefusedLine", Transport::kSocket, {"--restart-ms=300", "--fault=nak:2@line:20"}, "failed", {}},
        Fault{"TimedOutAnswer",
              Transport::kSocket,
              {"--restart-ms=300", "--fault=no-response@line:30"},
              "failed",
              {}},
        Fault{
            "NeverBack", Transport::kSocket, {"--never-come-back"}, "failed", {"not coming back by itself"}},
        Fault{"UpdatedOnUsb",
              Transport::kUsb,
              {"--restart-ms=300"},
              "updated",
              {"its descriptors", "back as /dev/bus/usb/001/003", "back as /dev/bus/usb/001/004"}},
        Fault{"OtherScannerAtRestart",
              Transport::kUsb,
              {"--restart-ms=300", "--swap-in="},
              "other-scanner",
              {"back as /dev/bus/usb/001/003"}},
        Fault{"UnpluggedMidDownload",
              Transport::kUsb,
              {"--restart-ms=300", "--disconnect-after-line=40"},
              "failed",
              {"restarting, unplugged"}}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A recording whose first download command was another: the replay tells
// where the tool parts from it and answers nothing more, and the tool ends by
// its own time-out, as with a silent scanner.
TEST_F(ReplayEndToEnd, ACommandOtherThanTheRecordedOneLeavesTheToolToItsOwnTimeOut) {
  const Session recorded = Run(Transport::kSocket, {"--restart-ms=300", "--fault=nak:2@line:3"}, "recorded");
  ASSERT_FALSE(recorded.recording.empty());
  std::string bytes = ReadFile(recorded.recording);
  const std::size_t at = bytes.find("PD0");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 3, "PD7");
  const std::string altered = dir_ / "altered.pcapng";
  WriteFile(altered, bytes);

  const Session replayed = Replay(Transport::kSocket, altered, "replayed");
  ASSERT_TRUE(replayed.status.has_value()) << "the replayed run did not end";
  EXPECT_EQ(*replayed.status, 1) << replayed.out;
  EXPECT_NE(replayed.result.find("reason=\"failed\""), std::string::npos) << replayed.out;
  const std::string told = "replay: command 8 differs from the recording: expected \"PD7\", received "
                           "\"PD0\"; answering nothing more";
  EXPECT_NE(replayed.sim.find("rv38-sim: " + told + "\n"), std::string::npos) << replayed.sim;
  EXPECT_NE(replayed.commands.find("8 PD0\n# " + told + "\n"), std::string::npos) << replayed.commands;
}

// A run killed mid-download leaves a recording that ends there: the replay
// plays it up to there, and then the scanner answers nothing.
TEST_F(ReplayEndToEnd, ARunKilledMidDownloadReplaysUpToWhereItWasKilled) {
  const std::string folder = dir_ / "killed";
  fs::create_directories(folder + "/bin");
  const std::string tool = folder + "/bin/rv38-update-cli";
  fs::copy_file(ProgramPath("rv38-update-cli"), tool);
  {
    SimProcess scanner(folder + "/commands.log", {.out = folder + "/sim.txt", .err = folder + "/sim.txt"});
    ASSERT_TRUE(scanner.Start({"--line-delay-ms=1"}));
    std::vector<std::string> program{tool};
    program.insert(program.end(), kToolArgs.begin(), kToolArgs.end());
    ChildProcess run(program, {.out = folder + "/out.txt",
                               .err = folder + "/err.txt",
                               .env = {{"XDG_STATE_HOME", folder + "/state"}}});
    ASSERT_TRUE(run.started());
    // Well into the first download.
    ASSERT_TRUE(scanner.WaitForCommands(200, kRunLimit));
    run.Stop(SIGKILL);
  }
  const auto recordings = FilesBelow(folder + "/state", ".pcapng");
  ASSERT_EQ(recordings.size(), 1u);
  std::size_t delivered = 0;
  const std::string expected = RecordedCommands(recordings.front(), &delivered);
  EXPECT_GE(delivered, 200u);

  const Session replayed = Replay(Transport::kSocket, recordings.front(), "replayed");
  ASSERT_TRUE(replayed.status.has_value()) << "the replayed run did not end";
  EXPECT_NE(*replayed.status, 0) << replayed.out;
  // The recorded commands, then at most ones the scanner no longer answered.
  ASSERT_GE(replayed.commands.size(), expected.size()) << replayed.sim;
  EXPECT_EQ(replayed.commands.substr(0, expected.size()), expected);
  if (replayed.commands.size() > expected.size()) {
    EXPECT_NE(replayed.sim.find("replay: command " + std::to_string(delivered + 1) +
                                " is past the recording's end"),
              std::string::npos)
        << replayed.sim;
  }
  EXPECT_EQ(replayed.sim.find("differs from the recording"), std::string::npos) << replayed.sim;
}

} // namespace
} // namespace tq::test
