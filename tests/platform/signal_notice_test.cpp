#include "platform/signal_hold.h"
#include "platform/signal_notice.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The signals noticed for a whole program: told on the notice's own thread,
// then the program ends by the signal; inside a hold they are the hold's.
namespace {

void Say(int fd, const std::string& text) {
  [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
}

// SIGCONT from the parent, blocked in the child, ends the wait.
void WaitForParent() {
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  int signal = 0;
  sigwait(&cont, &signal);
}

// A forked child that runs `body` with its signals as a fresh program has
// them and writes on a pipe what it came to; the parent reads its lines.
class Child {
public:
  explicit Child(const std::function<void(int out)>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      tq::test::ResetSignalsInChild();
      sigset_t cont;
      sigemptyset(&cont);
      sigaddset(&cont, SIGCONT);
      sigprocmask(SIG_BLOCK, &cont, nullptr);
      body(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    read_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (read_ >= 0) {
      close(read_);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The next line the child wrote, without its line feed; empty when it
  // ended without one.
  std::string NextLine() {
    std::string line;
    char c = 0;
    struct pollfd wait = {read_, POLLIN, 0};
    while (poll(&wait, 1, 10000) == 1 && read(read_, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    return line;
  }

  int WaitEnd() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

private:
  pid_t pid_ = -1;
  int read_ = -1;
  bool reaped_ = false;
};

class SignalNoticeTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalNoticeTest, ASignalIsToldOnTheNoticesThreadThenEndsTheProgramByItself) {
  const int signal = GetParam();
  Child child([](int out) {
    const pthread_t main = pthread_self();
    platform::SignalNotice notice([out, main](int s) {
      Say(out,
          std::string(pthread_equal(main, pthread_self()) ? "main " : "told ") + std::to_string(s) + "\n");
    });
    Say(out, "ready\n");
    WaitForParent(); // never continued: the signal ends the child
    Say(out, "went on\n");
  });
  ASSERT_EQ(child.NextLine(), "ready");
  ASSERT_EQ(kill(child.pid(), signal), 0);
  EXPECT_EQ(child.NextLine(), "told " + std::to_string(signal));
  const int status = child.WaitEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << std::hex << status;
  EXPECT_EQ(WTERMSIG(status), signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalNoticeTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGQUIT),
                         [](const auto& info) { return platform::SignalName(info.param).substr(3); });

// While a hold is in force the signal is the hold's: the notice tells nothing,
// and what the hold hands back ends the program once its owner is done.
TEST(SignalNoticeHoldTest, ASignalDuringAHoldIsHeldAndNotToldByTheNotice) {
  Child child([](int out) {
    platform::SignalNotice notice([out](int s) { Say(out, "noticed " + std::to_string(s) + "\n"); });
    platform::HeldSignal held;
    {
      platform::SignalHold hold([out](int s) { Say(out, "held " + std::to_string(s) + "\n"); });
      Say(out, "holding\n");
      WaitForParent();
      held = hold.End();
    }
    Say(out, "ended " + std::to_string(held.signal()) + "\n");
    platform::EndBySignal(held.signal());
  });
  ASSERT_EQ(child.NextLine(), "holding");
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  EXPECT_EQ(child.NextLine(), "held " + std::to_string(SIGTERM));
  ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
  EXPECT_EQ(child.NextLine(), "ended " + std::to_string(SIGTERM));
  const int status = child.WaitEnd();
  ASSERT_TRUE(WIFSIGNALED(status)) << std::hex << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(child.NextLine(), ""); // nothing more: the notice told nothing
}

// As under nohup: a signal ignored when the notice began stays ignored.
TEST(SignalNoticeIgnoredTest, ASignalIgnoredAtTheStartStaysIgnored) {
  Child child([](int out) {
    std::signal(SIGHUP, SIG_IGN);
    platform::SignalNotice notice([out](int s) { Say(out, "noticed " + std::to_string(s) + "\n"); });
    raise(SIGHUP);
    Say(out, "alive\n");
  });
  EXPECT_EQ(child.NextLine(), "alive");
  const int status = child.WaitEnd();
  ASSERT_TRUE(WIFEXITED(status)) << std::hex << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The status a parent sees of a program the signal ends.
TEST(SignalNoticeStatusTest, EndBySignalLooksToTheParentAsTheSignalItself) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(platform::SignalName(signal));
    Child child([signal](int) {
      // Even with a handler of the program's own in place.
      std::signal(signal, [](int) {});
      platform::EndBySignal(signal);
    });
    const int status = child.WaitEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << std::hex << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(platform::ExitStatusOfEnding(signal), 128u + static_cast<unsigned>(signal));
  }
}

} // namespace
