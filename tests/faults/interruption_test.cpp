// The console tool as a process against rv38-sim, interrupted the ways a
// user or a desktop interrupts programs: from the confirmation's OK to the
// end of the run the signals are held and taken up once the run has ended,
// output that can no longer be written does not stop it, and the login
// manager is asked not to sleep or shut down meanwhile.
#include "platform/signal_hold.h"
#include "tests/support/child_process.h"
#include "tests/support/mock_logind.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "update/targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The dialog's seven inquiries, then PD1: the download of firmware 2 has begun.
constexpr std::size_t kInquiries = 7;
constexpr std::size_t kWellIntoTheDownload = kInquiries + 1 + 200;
constexpr char kHeldNote[] = "アップデート中は中断できません";
// The caption over the versions read back, in the table at the end.
constexpr char kVersionsAfter[] = "アップデート後のバージョン";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// How the child is attached.
enum class Attach {
  kFiles,    // standard output and error into files, input from /dev/null
  kPipe,     // standard output into a pipe the test reads (and may close)
  kTerminal, // a terminal of its own, as the controlling terminal of a new session
};

class InterruptionTest : public RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    const char* bin = std::getenv("TQ_BUILD_BIN");
    ASSERT_NE(bin, nullptr);
    // A copy of its own, so that its error log lands in the test's folder.
    program_ = dir_ / "rv38-update-cli";
    fs::copy_file(std::string(bin) + "/rv38-update-cli", program_);
    // Only firmware 2 is outdated, and the scanner restarts at once: a run
    // takes seconds, its download some of them.
    const TargetVersion& t = TargetVersionTable[0];
    scanner_ = std::make_unique<SimProcess>(dir_ / "commands.log");
    ASSERT_TRUE(scanner_->Start({std::string("--fw1-version=") + t.firmware1Version,
                                 std::string("--fw1-sum=") + t.firmware1Sum, "--restart-ms=300",
                                 "--line-delay-ms=1"}));
  }

  void TearDown() override {
    Kill();
    if (master_ >= 0) {
      ::close(master_);
    }
    if (pipe_ >= 0) {
      ::close(pipe_);
    }
    scanner_.reset();
    RuntimeDirTest::TearDown();
  }

  void Launch(Attach attach, const std::vector<std::string>& options = {"--accept-terms", "--yes", "/ErrLog"},
              const std::string& busAddress = "", int ignored = 0) {
    std::vector<std::string> args{program_};
    args.insert(args.end(), options.begin(), options.end());
    int pipeFds[2] = {-1, -1};
    int slave = -1;
    if (attach == Attach::kPipe) {
      ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    } else if (attach == Attach::kTerminal) {
      ASSERT_EQ(::openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
      ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    const std::string out = dir_ / "cli.out";
    const std::string err = dir_ / "cli.err";
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Whoever started the test (nohup, a CI runner) leaves nothing behind:
      // every signal acts by default and none is blocked, but `ignored`.
      ResetSignalsInChild(ignored);
      if (ownGroup_) {
        // A group whose parent is in this session: job control's stops are
        // not discarded as in an orphaned group.
        ::setpgid(0, 0);
      }
      if (!busAddress.empty()) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
      }
      if (attach == Attach::kTerminal) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
      } else {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(attach == Attach::kPipe ? pipeFds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
               1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      }
      ExecInChild(args);
    }
    if (slave >= 0) {
      ::close(slave);
    }
    if (attach == Attach::kPipe) {
      ::close(pipeFds[1]);
      pipe_ = pipeFds[0];
    }
  }

  // Real-time wait for the download to be well under way, reading (and
  // keeping) what the terminal shows meanwhile.
  bool WaitForDownload() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (scanner_->Commands().size() < kWellIntoTheDownload) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      Drain(20ms);
    }
    return true;
  }

  // Reads what the terminal or the pipe has, for up to `time`.
  void Drain(std::chrono::milliseconds time) {
    const int fd = master_ >= 0 ? master_ : pipe_;
    if (fd < 0) {
      std::this_thread::sleep_for(time);
      return;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(time.count())) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        screen_.append(buffer, static_cast<std::size_t>(n));
      } else {
        std::this_thread::sleep_for(time);
      }
    }
  }

  // The wait status once the program has ended, or nothing after the limit.
  std::optional<int> Wait(std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > end) {
        return std::nullopt;
      }
      Drain(20ms);
    }
    return std::nullopt;
  }

  bool Running() {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }

  void Kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // The whole run reached the scanner: the download's last command, and the
  // read-back's seven inquiries after the restart.
  void ExpectTheRunCompleted() {
    const std::vector<std::string> commands = scanner_->Commands();
    const auto dd = std::find_if(commands.begin(), commands.end(),
                                 [](const std::string& c) { return c.find(" DD") != std::string::npos; });
    ASSERT_NE(dd, commands.end()) << "the download was cut short";
    EXPECT_EQ(static_cast<std::size_t>(commands.end() - dd), 1 + kInquiries) << "no read-back";
  }

  std::string ErrorLog() const { return ReadFile(dir_ / "rv38-update-cli.log"); }

  // Real-time wait until the file holds the text.
  bool WaitForText(const fs::path& file, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (ReadFile(file).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      Drain(20ms);
    }
    return true;
  }

  // What `--history --json` says now.
  std::string History() {
    const std::optional<int> status = RunToEnd(
        {program_, "--history", "--json"}, {.out = dir_ / "history.out", .err = dir_ / "history.err"}, 30s);
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "history.err");
    return ReadFile(dir_ / "history.out");
  }

  std::string program_;
  std::unique_ptr<SimProcess> scanner_;
  bool ownGroup_ = false;
  pid_t pid_ = -1;
  int master_ = -1;
  int pipe_ = -1;
  std::string screen_;
};

struct HeldCase {
  int signal;
  bool endsBySignal; // SIGQUIT is dropped: the program ends as after any run
  std::string said;  // the last line's words for a signal that ends the program
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << platform::SignalName(c.signal);
}

class HeldSignalTest : public InterruptionTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldSignalTest, ASignalDuringTheDownloadWaitsUntilTheRunHasEndedAndItsEndingIsTold) {
  const HeldCase c = GetParam();
  Launch(Attach::kFiles);
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(::kill(pid_, c.signal), 0);
  ASSERT_EQ(::kill(pid_, c.signal), 0); // told once all the same
  ASSERT_TRUE(WaitForText(dir_ / "cli.err", kHeldNote)) << ReadFile(dir_ / "cli.err");
  EXPECT_TRUE(Running());

  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ExpectTheRunCompleted();
  if (c.endsBySignal) {
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status) << "\n"
                                      << ReadFile(dir_ / "cli.err");
    EXPECT_EQ(WTERMSIG(*status), c.signal);
  } else {
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  // The run's own ending came first: the versions read back and the last line.
  const std::string out = ReadFile(dir_ / "cli.out");
  EXPECT_THAT(out, ::testing::HasSubstr(kVersionsAfter));
  const std::string ending = c.endsBySignal ? c.said + "、終了ステータス " + std::to_string(128 + c.signal)
                                            : std::string("終了ステータス 0");
  EXPECT_TRUE(out.ends_with("結果: アップデートが完了しました（" + ending + "）。\n")) << out;

  const std::string err = ReadFile(dir_ / "cli.err");
  EXPECT_EQ(Count(err, kHeldNote), 1u) << err;
  const std::string log = ErrorLog();
  EXPECT_EQ(Count(log, " held until the update has ended\r\n"), 1u) << log;
  EXPECT_EQ(Count(log, "DownloadThread - " + platform::SignalName(c.signal) + " held"), 1u) << log;
  // Without a login manager the run goes on, and says so once.
  EXPECT_EQ(Count(log, "DownloadThread - no inhibitor lock: "), 1u) << log;
}

HeldCase OtherSignal(int signal) {
  return {signal, true, "シグナル " + platform::SignalName(signal) + " で終了"};
}

// Every kind of signal that ends a program by default and comes from outside:
// the ones a person sends, the timers, the power supply's, the limits' and
// the real-time ones.
std::vector<HeldCase> HeldCases() {
  std::vector<HeldCase> cases = {{SIGINT, true, "Ctrl+C で終了"},
                                 {SIGTERM, true, "終了の要求により終了"},
                                 {SIGHUP, true, "端末が閉じられたため終了"},
                                 {SIGQUIT, false, ""}};
  // SIGABRT sent by another process is a request like the others (a fault of
  // the program's own is not held).
  for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ,
                           SIGABRT, static_cast<int>(SIGRTMIN), static_cast<int>(SIGRTMAX)}) {
    cases.push_back(OtherSignal(signal));
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignalTest, ::testing::ValuesIn(HeldCases()), [](const auto& info) {
  std::string name = platform::SignalName(info.param.signal);
  std::replace(name.begin(), name.end(), '+', '_');
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

class HeldStopTest : public InterruptionTest, public ::testing::WithParamInterface<int> {};

// Ctrl+Z in the middle of the download would leave the scanner waiting
// half-written until someone typed fg: the stop comes once the run has ended,
// and the program tells its ending when it is continued.
TEST_P(HeldStopTest, AStopDuringTheDownloadComesOnceTheRunHasEnded) {
  const int stop = GetParam();
  ownGroup_ = true;
  Launch(Attach::kFiles);
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(::kill(pid_, stop), 0);
  ASSERT_TRUE(WaitForText(dir_ / "cli.err", kHeldNote)) << ReadFile(dir_ / "cli.err");

  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended without stopping: " << std::hex << status;
  EXPECT_EQ(WSTOPSIG(status), stop);
  // Stopped only once the scanner had answered the run's last command.
  ExpectTheRunCompleted();
  ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  const std::optional<int> ended = Wait();
  ASSERT_TRUE(ended.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*ended)) << std::hex << *ended;
  EXPECT_EQ(WEXITSTATUS(*ended), 0);
  EXPECT_TRUE(
      ReadFile(dir_ / "cli.out").ends_with("結果: アップデートが完了しました（終了ステータス 0）。\n"))
      << ReadFile(dir_ / "cli.out");
  EXPECT_EQ(Count(ReadFile(dir_ / "cli.err"), kHeldNote), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stops, HeldStopTest, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& info) { return platform::SignalName(info.param).substr(3); });

TEST_F(InterruptionTest, WithJsonTheResultEventTellsTheRunsOutcomeAndTheSignalThatEndsTheProgram) {
  Launch(Attach::kFiles, {"--accept-terms", "--yes", "--json"});
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ExpectTheRunCompleted();
  ASSERT_TRUE(WIFSIGNALED(*status)) << std::hex << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  const std::string out = ReadFile(dir_ / "cli.out");
  EXPECT_TRUE(
      out.ends_with("{\"event\":\"result\",\"reason\":\"updated\",\"exit\":143,\"signal\":\"SIGTERM\"}\n"))
      << out;
  EXPECT_EQ(Count(ReadFile(dir_ / "cli.err"), kHeldNote), 1u);
}

TEST_F(InterruptionTest, ASignalIgnoredWhenTheToolStartedStaysIgnoredAndTheRunEndsNormally) {
  // As under nohup: SIGHUP ignored from the start.
  Launch(Attach::kFiles, {"--accept-terms", "--yes", "/ErrLog"}, "", SIGHUP);
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(::kill(pid_, SIGHUP), 0);
  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ExpectTheRunCompleted();
  ASSERT_TRUE(WIFEXITED(*status)) << std::hex << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(
      ReadFile(dir_ / "cli.out").ends_with("結果: アップデートが完了しました（終了ステータス 0）。\n"));
  EXPECT_EQ(Count(ReadFile(dir_ / "cli.err"), kHeldNote), 0u);
  EXPECT_EQ(Count(ErrorLog(), " held until"), 0u) << ErrorLog();
}

TEST_F(InterruptionTest, ClosedPipeOnTheOutputDoesNotStopTheRun) {
  // As "rv38-update-cli | head -n 3": the reader goes away mid-download.
  Launch(Attach::kPipe);
  ASSERT_TRUE(WaitForDownload());
  ::close(pipe_);
  pipe_ = -1;
  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ExpectTheRunCompleted();
  // Once the run has ended a write may end it as usual; either way the lost
  // output is no success (status 3), and the history has the run's real end.
  EXPECT_TRUE((WIFEXITED(*status) && WEXITSTATUS(*status) == 3) ||
              (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGPIPE))
      << std::hex << *status;
  EXPECT_EQ(Count(History(), R"("outcome":"updated")"), 1u);
}

TEST_F(InterruptionTest, ClosedTerminalDoesNotStopTheRunAndTheHangupEndsItAfterwards) {
  Launch(Attach::kTerminal);
  ASSERT_TRUE(WaitForDownload()) << screen_;
  ::close(master_); // the terminal window is closed
  master_ = -1;
  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ExpectTheRunCompleted();
  ASSERT_TRUE(WIFSIGNALED(*status)) << std::hex << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGHUP);
  EXPECT_EQ(Count(ErrorLog(), "DownloadThread - SIGHUP held until the update has ended\r\n"), 1u)
      << ErrorLog();
}

TEST_F(InterruptionTest, BeforeTheConfirmationCtrlCEndsTheProgramAtOnce) {
  // At the question on its terminal, before anything is sent.
  Launch(Attach::kTerminal, {"--accept-terms", "/ErrLog"});
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (scanner_->Commands().size() < kInquiries && std::chrono::steady_clock::now() < end) {
    Drain(20ms);
  }
  Drain(300ms);
  ASSERT_EQ(::kill(pid_, SIGINT), 0);
  const std::optional<int> status = Wait(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFSIGNALED(*status)) << std::hex << *status << "\n" << screen_;
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_EQ(scanner_->Commands().size(), kInquiries);
  EXPECT_EQ(Count(screen_, kHeldNote), 0u);
}

TEST_F(InterruptionTest, TheSleepInhibitorIsHeldDuringTheDownloadAndGoneAfterwards) {
  MockLogind logind(dir_ / "bus");
  fs::create_directory(dir_ / "bus");
  ASSERT_TRUE(logind.Start()) << logind.Output();
  Launch(Attach::kFiles, {"--accept-terms", "--yes", "/ErrLog"}, logind.address());
  ASSERT_TRUE(WaitForDownload());
  const auto during = logind.Inhibitors();
  ASSERT_TRUE(during.has_value());
  EXPECT_THAT(*during,
              ::testing::ElementsAre(MockLogind::Inhibitor{"sleep:shutdown:idle", "rv38-update-cli",
                                                           "updating the scanner's firmware", "block"}));

  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ExpectTheRunCompleted();
  EXPECT_TRUE(logind.WaitUntilNoneHeld());
  EXPECT_EQ(Count(ErrorLog(), "inhibitor"), 0u) << ErrorLog();
}

// SIGKILL cannot be held: the scanner is left half-written. The history,
// written before the first line went out, still tells which scanner, when,
// and that its run never ended; while the run went on it said so.
TEST_F(InterruptionTest, AKillDuringTheDownloadLeavesAnInterruptedEntry) {
  Launch(Attach::kFiles);
  ASSERT_TRUE(WaitForDownload());
  const std::string during = History();
  EXPECT_EQ(Count(during, R"("event":"history")"), 1u) << during;
  EXPECT_EQ(Count(during, R"("outcome":"writing")"), 1u) << during;

  Kill();
  const std::string after = History();
  EXPECT_EQ(Count(after, R"("event":"history")"), 1u) << after;
  EXPECT_EQ(Count(after, R"("outcome":"interrupted")"), 1u) << after;
  EXPECT_EQ(Count(after, R"("serial":"SIM000001")"), 1u) << after;
  EXPECT_EQ(Count(after, R"("firmware2_before":"V12 ")"), 1u) << after;
  EXPECT_EQ(Count(after, R"("ended")"), 0u) << after;
}

// Our own copy writing the scanner, in this very runtime folder, holds its
// in-use mutexes: --list calls that an update going on, not "in use"; it is
// sent nothing. Killed meanwhile, the next start says so before the update
// and recommends it, as a line and as an event.
TEST_F(InterruptionTest, OurOwnWriteIsListedAsWritingAndItsKillIsToldAtTheNextStart) {
  Launch(Attach::kFiles);
  ASSERT_TRUE(WaitForDownload());
  const std::size_t sent = scanner_->Commands().size();
  const std::optional<int> listed =
      RunToEnd({program_, "--list", "--json"}, {.out = dir_ / "list.out", .err = dir_ / "list.err"}, 30s);
  ASSERT_TRUE(Running()) << "the download was over before the list";
  EXPECT_EQ(listed, 0) << ReadFile(dir_ / "list.err");
  const std::string list = ReadFile(dir_ / "list.out");
  EXPECT_EQ(Count(list, R"("problem":"writing")"), 1u) << list;
  EXPECT_EQ(Count(list, R"("problem":"in-use")"), 0u) << list;
  // Whatever came in meanwhile is the download's: the only inquiry is the
  // dialog's own.
  const std::vector<std::string> commands = scanner_->Commands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                          [](const std::string& c) { return c.ends_with(" ID"); }),
            1);
  EXPECT_GT(commands.size(), sent);

  Kill();
  const std::optional<int> next = RunToEnd({program_, "--accept-terms", "--json"},
                                           {.out = dir_ / "next.out", .err = dir_ / "next.err"}, 60s);
  EXPECT_EQ(next, 1) << ReadFile(dir_ / "next.err"); // no --yes, no terminal: cancelled
  const std::string events = ReadFile(dir_ / "next.out");
  EXPECT_EQ(Count(events, R"({"event":"earlier-write","serial":"SIM000001","time":")"), 1u) << events;
  EXPECT_EQ(
      Count(events,
            R"("outcome":"interrupted","hint":"このスキャナ（シリアル番号 SIM000001）の前回のアップデート)"),
      1u)
      << events;
  // Told before the update is offered.
  EXPECT_LT(events.find("earlier-write"), events.find("「アップデート開始」ボタン")) << events;
  const std::optional<int> told =
      RunToEnd({program_, "--accept-terms"}, {.out = dir_ / "told.out", .err = dir_ / "told.err"}, 60s);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Count(ReadFile(dir_ / "told.out"), "は、書き込みの途中で終了しました。"), 1u)
      << ReadFile(dir_ / "told.out");
}

// A held signal ends the program only once the run's entry is written.
TEST_F(InterruptionTest, AHeldSignalEndsTheProgramAfterTheEntryIsWritten) {
  Launch(Attach::kFiles);
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  const std::optional<int> status = Wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFSIGNALED(*status));
  const std::string history = History();
  EXPECT_EQ(Count(history, R"("outcome":"updated")"), 1u) << history;
  EXPECT_EQ(Count(history, R"("firmware2_after":"V13 ")"), 1u) << history;
}

} // namespace
} // namespace tq::test
