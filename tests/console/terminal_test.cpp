// The console tool with a person at a terminal while its output goes to a
// file, and its help on terminals of several widths: the program runs in a
// session of its own whose controlling terminal is a pseudo-terminal.
#include "framework/console/text.h"
#include "tests/console/cli_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace cli_test;
using namespace std::chrono_literals;

class CliTerminal : public CliProcess {
protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
      ::close(master_);
    }
    CliProcess::TearDown();
  }

  // Starts rv38-update-cli on a terminal of `columns`: standard input is the
  // terminal, standard output the terminal too or (toFile) the file out_,
  // standard error the file err_.
  void Launch(const std::vector<std::string>& options, unsigned short columns, bool toFile) {
    if (master_ >= 0) {
      ::close(master_);
      screen_.clear();
    }
    std::vector<std::string> args{Bin("rv38-update-cli")};
    args.insert(args.end(), options.begin(), options.end());
    winsize size{};
    size.ws_row = 50;
    size.ws_col = columns;
    int slave = -1;
    ASSERT_EQ(::openpty(&master_, &slave, nullptr, nullptr, &size), 0);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      tq::test::ResetSignalsInChild();
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(toFile ? ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : slave, 1);
      ::dup2(::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::close(slave);
      ::setenv("PAGER", "cat", 1);
      tq::test::ExecInChild(args);
    }
    ::close(slave);
  }

  // Real-time wait until the terminal has shown `text` (line ends as the
  // program wrote them).
  bool WaitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (Screen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !Read(100ms)) {
        return Screen().find(text) != std::string::npos;
      }
    }
    return true;
  }

  void Type(const std::string& text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The exit status once the program has ended, reading the terminal meanwhile.
  std::optional<int> Wait() {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (Read(0ms)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Read(20ms);
    }
    return std::nullopt;
  }

  // What the terminal showed, its line ends made LF again.
  std::string Screen() const {
    std::string text;
    for (const char c : screen_) {
      if (c != '\r') {
        text += c;
      }
    }
    return text;
  }

  const std::string out_ = dir_ / "cli.out";
  const std::string err_ = dir_ / "cli.err";

private:
  // Reads what the terminal has within `time`; false once it has nothing
  // more to give (the program has ended and closed it).
  bool Read(std::chrono::milliseconds time) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(time.count())) <= 0) {
      return time.count() > 0; // nothing yet
    }
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      return false;
    }
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

// `> out.txt` (and `--json > events`): the terms and the confirmation, with
// their questions, show on the terminal and are answered there; the file
// holds the run, never a question.
TEST_F(CliTerminal, QuestionsGoToTheTerminalWhileOutputGoesToAFile) {
  const struct {
    bool json;
    const char* answer;
    int status;
    const char* inFile; // the run as the file tells it
  } cases[] = {
      {false, "ok\n", 0, "-> OK\n[1/3] ファームウェア２をダウンロード中\n"},
      {true, "キャンセル\n", 1, R"("answer":"cancel"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json ? "json" : "text");
    // Only firmware 2 is outdated: its restart is the shorter.
    StartSimulator({"--fw1-version=V16 ", "--fw1-sum=E397"});
    Launch(c.json ? std::vector<std::string>{"--json"} : std::vector<std::string>{}, 80, true);
    ASSERT_TRUE(WaitFor("1) 同意する  2) 同意しない [2]: ")) << Screen();
    EXPECT_NE(Screen().find("第１条（目的）"), std::string::npos) << Screen();
    Type("1\n");
    ASSERT_TRUE(WaitFor("OK / キャンセル [キャンセル]: ")) << Screen();
    EXPECT_NE(Screen().find("| アップデートが失敗し、スキャナが起動しなくなります。"), std::string::npos)
        << Screen();
    Type(c.answer);
    EXPECT_EQ(Wait(), std::optional<int>(c.status)) << Screen() << tq::test::ReadFile(err_);

    const std::string file = tq::test::ReadFile(out_);
    for (const char* question : {"OK / キャンセル", "同意しない [2]", "第１条"}) {
      EXPECT_EQ(file.find(question), std::string::npos) << question << "\n" << file;
    }
    EXPECT_NE(file.find(c.inFile), std::string::npos) << file;
    if (c.json) {
      for (const std::string& line : tq::test::SplitLines(file)) {
        EXPECT_EQ(line.rfind("{\"event\":", 0), 0u) << line;
      }
    }
    EXPECT_EQ(tq::test::ReadFile(err_), "");
    sim_.reset();
  }
}

// --help breaks its lines as the boxes do, within the terminal's width.
TEST_F(CliTerminal, HelpFitsTheTerminalsWidth) {
  for (const unsigned short columns : {40, 80, 160}) {
    SCOPED_TRACE(columns);
    Launch({"--help"}, columns, false);
    EXPECT_EQ(Wait(), std::optional<int>(0));
    const std::vector<std::string> lines = tq::test::SplitLines(Screen());
    ASSERT_GT(lines.size(), 20u) << Screen();
    EXPECT_EQ(lines.front().rfind("使い方: rv38-update-cli ", 0), 0u) << lines.front();
    for (const std::string& line : lines) {
      EXPECT_LE(console::DisplayWidth(line), columns) << line;
      EXPECT_NE(line.rfind("、", 0), 0u) << line;
      EXPECT_NE(line.rfind("。", 0), 0u) << line;
    }
    EXPECT_NE(Screen().find("  -y, --yes"), std::string::npos) << Screen();
  }
}

} // namespace
