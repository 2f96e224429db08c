// The console tool as a process, ended by a signal at each stage of its life:
// at the confirmation, while it waits for a scanner, while it writes the list
// or the history, during the download and once the read-back has begun. Each
// ending is told: one result event as the last line of standard output, with
// the signal, the process ended by that signal (128 + its number to a shell),
// and the session's history entry wherever a scanner was reached.
#include "platform/signal_hold.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "update/images.h"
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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The dialog's seven inquiries, then PD1: the download of firmware 2 has begun.
constexpr std::size_t kInquiries = 7;
constexpr std::size_t kWellIntoTheDownload = kInquiries + 1 + 200;
constexpr char kPrompt[] = "OK / キャンセル";
constexpr char kWaiting[] = "スキャナの接続を待っています";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

// Where the tool is when the signal comes.
enum class Stage {
  kQuestion, // at the confirmation, asked on its terminal
  kWait,     // --wait, no scanner attached
  kList,     // --list, writing the list to a pipe nobody reads yet
  kHistory,  // --history, writing the entries to a pipe nobody reads yet
  kDownload, // well into the download
  kReadBack, // the scanner is back after its restart, and its first answer is awaited
};

struct EndingCase {
  Stage stage;
  int signal;
};

const char* StageName(Stage stage) {
  switch (stage) {
  case Stage::kQuestion:
    return "Question";
  case Stage::kWait:
    return "Wait";
  case Stage::kList:
    return "List";
  case Stage::kHistory:
    return "History";
  case Stage::kDownload:
    return "Download";
  case Stage::kReadBack:
    return "ReadBack";
  }
  return "?";
}

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << StageName(c.stage) << ' ' << platform::SignalName(c.signal);
}

class SignalEndingTest : public RuntimeDirTest, public ::testing::WithParamInterface<EndingCase> {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    const char* bin = std::getenv("TQ_BUILD_BIN");
    ASSERT_NE(bin, nullptr);
    program_ = dir_ / "rv38-update-cli";
    fs::copy_file(std::string(bin) + "/rv38-update-cli", program_);
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, pipe_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    scanner_.reset();
    RuntimeDirTest::TearDown();
  }

  // Only firmware 2 is outdated and the scanner restarts at once.
  void StartScanner(const std::vector<std::string>& more = {}) {
    const TargetVersion& t = TargetVersionTable[0];
    std::vector<std::string> options{std::string("--fw1-version=") + t.firmware1Version,
                                     std::string("--fw1-sum=") + t.firmware1Sum, "--restart-ms=300",
                                     "--line-delay-ms=1"};
    options.insert(options.end(), more.begin(), more.end());
    scanner_ = std::make_unique<SimProcess>(dir_ / "commands.log");
    ASSERT_TRUE(scanner_->Start(options));
  }

  // The number of the first command after the restart: the dialog's
  // inquiries, PD, a line each of firmware 2, DD, then this one.
  static std::size_t FirstAfterRestart() {
    const std::string image(FindFirmwareImage(2).text());
    return kInquiries + 1 + Count(image, "\r\n") + 1 + 1;
  }

  // A pipe already full: the tool's first write to it waits for a reader.
  int FullPipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '\n');
    while (::write(fds[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    pipe_ = fds[0];
    return fds[1];
  }

  // stdin: the terminal (a new session's controlling one) when asked, else
  // /dev/null; stdout: `outFd` when given, else a file; stderr: a file.
  void Launch(const std::vector<std::string>& options, bool terminal, int outFd = -1) {
    std::vector<std::string> args{program_};
    args.insert(args.end(), options.begin(), options.end());
    int slave = -1;
    if (terminal) {
      ASSERT_EQ(::openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
      ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    const std::string out = dir_ / "cli.out";
    const std::string err = dir_ / "cli.err";
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ResetSignalsInChild();
      ::setsid();
      if (terminal) {
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
      } else {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
      }
      ::dup2(outFd >= 0 ? outFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ExecInChild(args);
    }
    if (slave >= 0) {
      ::close(slave);
    }
    if (outFd >= 0) {
      ::close(outFd);
    }
  }

  // Reads what the terminal shows for up to `time`.
  void ReadTerminal(std::chrono::milliseconds time) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(time.count())) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        screen_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  // Real-time waits for an event of the tool's; each polls what it waits on.
  template <typename Ready> bool Until(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      if (master_ >= 0) {
        ReadTerminal(20ms);
      } else {
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 20);
      }
    }
    return true;
  }

  // A thread of the tool waits in a write to its standard output.
  bool WritingOutput() const {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
      const std::string call = ReadFile(task.path() / "syscall");
      if (call.starts_with(std::to_string(SYS_write) + " 0x1 ")) {
        return true;
      }
    }
    return false;
  }

  // Brings the tool to the stage; false when it did not get there.
  bool ReachStage(Stage stage) {
    switch (stage) {
    case Stage::kQuestion:
      return Until([&] { return screen_.find(kPrompt) != std::string::npos; });
    case Stage::kWait:
      return Until([&] { return ReadFile(dir_ / "cli.err").find(kWaiting) != std::string::npos; });
    case Stage::kList:
    case Stage::kHistory:
      return Until([&] { return WritingOutput(); });
    case Stage::kDownload:
      return Until([&] { return scanner_->Commands().size() >= kWellIntoTheDownload; });
    case Stage::kReadBack:
      return Until([&] { return scanner_->Commands().size() >= FirstAfterRestart(); });
    }
    return false;
  }

  // Standard output, read from the pipe to its end when it went there.
  std::string Output() {
    if (pipe_ < 0) {
      return ReadFile(dir_ / "cli.out");
    }
    std::string text;
    char buffer[65536];
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{pipe_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        continue;
      }
      const ssize_t n = ::read(pipe_, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR)) {
        break;
      }
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
      }
    }
    // Less the filler put in beforehand.
    text.erase(0, text.find_first_not_of('\n'));
    return text;
  }

  std::optional<int> WaitForEnd() {
    int status = 0;
    const bool ended = Until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      return std::nullopt;
    }
    pid_ = -1;
    return status;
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
  pid_t pid_ = -1;
  int master_ = -1;
  int pipe_ = -1;
  std::string screen_;
};

TEST_P(SignalEndingTest, TheEndingIsToldOnceAndTheSignalEndsTheProgram) {
  const EndingCase c = GetParam();
  std::string reason = "signal";
  std::string historyOutcome; // empty: the session leaves no entry of its own
  std::size_t entriesBefore = 0;
  switch (c.stage) {
  case Stage::kQuestion:
    StartScanner();
    Launch({"--accept-terms", "--json", "/ErrLog"}, true);
    historyOutcome = "cancelled";
    break;
  case Stage::kWait:
    Launch({"--wait", "--accept-terms", "--yes", "--json"}, false);
    break;
  case Stage::kList:
    StartScanner();
    Launch({"--list", "--json"}, false, FullPipe());
    break;
  case Stage::kHistory: {
    // An entry to show: a session whose confirmation nobody could answer.
    StartScanner();
    ASSERT_EQ(
        RunToEnd({program_, "--accept-terms"}, {.out = dir_ / "first.out", .err = dir_ / "first.err"}, 30s),
        1)
        << ReadFile(dir_ / "first.err");
    entriesBefore = 1;
    Launch({"--history", "--json"}, false, FullPipe());
    break;
  }
  case Stage::kDownload:
    StartScanner();
    Launch({"--accept-terms", "--yes", "--json", "/ErrLog"}, false);
    reason = "updated";
    historyOutcome = "updated";
    break;
  case Stage::kReadBack:
    // The scanner comes back but never answers its first inquiry: the tool
    // waits on it, then the run fails; the signal comes meanwhile.
    StartScanner({"--fault=no-response@cmd:" + std::to_string(FirstAfterRestart())});
    Launch({"--accept-terms", "--yes", "--json", "/ErrLog"}, false);
    reason = "failed";
    historyOutcome = "failed";
    break;
  }
  ASSERT_TRUE(ReachStage(c.stage)) << screen_ << ReadFile(dir_ / "cli.err");
  ASSERT_EQ(::kill(pid_, c.signal), 0);
  // A pipe's reader comes back: what waited is written, the ending after it.
  const std::string piped = pipe_ >= 0 ? Output() : std::string();
  const std::optional<int> status = WaitForEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  const std::string all = pipe_ >= 0 ? piped : Output();
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status) << "\n"
                                    << all << ReadFile(dir_ / "cli.err");
  EXPECT_EQ(WTERMSIG(*status), c.signal);

  const std::vector<std::string> lines = Lines(all);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Count(all, R"("event":"result")"), 1u) << all;
  // The run's own members (a failure's status and hint) may follow.
  EXPECT_TRUE(lines.back().starts_with(R"({"event":"result","reason":")" + reason + R"(","exit":)" +
                                       std::to_string(128 + c.signal) + ","))
      << all;
  EXPECT_EQ(Count(lines.back(), R"("signal":")" + platform::SignalName(c.signal) + "\""), 1u) << all;
  if (c.stage == Stage::kHistory) {
    EXPECT_EQ(Count(all, R"("event":"history")"), entriesBefore) << all;
  }

  // Nothing was written to the scanner unless the run had begun.
  if (scanner_ && reason == "signal") {
    EXPECT_EQ(Count(ReadFile(dir_ / "commands.log"), " PD"), 0u);
  }
  const std::string history = History();
  if (historyOutcome.empty()) {
    EXPECT_EQ(Count(history, R"("event":"history")"), entriesBefore) << history;
  } else {
    EXPECT_EQ(Count(history, R"("event":"history")"), 1u) << history;
    EXPECT_EQ(Count(history, R"("outcome":")" + historyOutcome + "\""), 1u) << history;
  }
}

std::vector<EndingCase> EndingCases() {
  std::vector<EndingCase> cases;
  for (const Stage stage :
       {Stage::kQuestion, Stage::kWait, Stage::kList, Stage::kHistory, Stage::kDownload, Stage::kReadBack}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      cases.push_back({stage, signal});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Endings, SignalEndingTest, ::testing::ValuesIn(EndingCases()), [](const auto& info) {
  return std::string(StageName(info.param.stage)) + platform::SignalName(info.param.signal).substr(3);
});

class SignalEndingTextTest : public SignalEndingTest {};

// Without --json a person reads the same ending in the last line.
TEST_F(SignalEndingTextTest, CtrlCAtTheConfirmationEndsWithTheLastLine) {
  StartScanner();
  Launch({"--accept-terms"}, true);
  ASSERT_TRUE(ReachStage(Stage::kQuestion)) << screen_;
  ASSERT_EQ(::kill(pid_, SIGINT), 0);
  const std::optional<int> status = WaitForEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFSIGNALED(*status)) << std::hex << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  const std::string out = Output();
  EXPECT_TRUE(out.ends_with(
      "結果: 中断しました。スキャナには何も書き込んでいません（Ctrl+C で終了、終了ステータス 130）。\n"))
      << out;
  EXPECT_EQ(Count(out, "結果: "), 1u) << out;
}

struct LostOutputCase {
  const char* name;
  std::vector<std::string> options;
  int status; // what the session ends with when its output cannot be written
};

class LostOutputTest : public SignalEndingTest {};

// Standard output on a full disk: a script gets less than it was promised,
// so a session that would have succeeded does not end with 0; one that
// failed keeps its own status.
TEST_F(LostOutputTest, OutputThatCannotBeWrittenIsNeverASuccess) {
  const LostOutputCase cases[] = {
      {"History", {"--history", "--json"}, 3},
      {"HistoryText", {"--history"}, 3},
      {"List", {"--list", "--json"}, 3},
      {"RefusedCommandLine", {"--no-such-option", "--json"}, 2},
  };
  StartScanner();
  for (const LostOutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{program_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::optional<int> status = RunToEnd(args, {.out = "/dev/full", .err = dir_ / "lost.err"}, 30s);
    EXPECT_EQ(status, c.status) << ReadFile(dir_ / "lost.err");
  }
}

} // namespace
} // namespace tq::test
