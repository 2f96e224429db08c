// The signal hold in this process: held signals reach the earlier action only
// when what the hold handed back acts, SIGPIPE is ignored meanwhile, the first
// signal is told once, and the set held is every signal from outside whose
// default action ends a process, as the system itself shows it.
#include "platform/signal_hold.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> g_delivered{0};
std::atomic<int> g_lastSignal{0};

void CountingHandler(int signal) {
  g_delivered.fetch_add(1);
  g_lastSignal = signal;
}

// Installs the counting handler for one signal, unblocked in this thread
// whoever started the test, and puts the old action and mask back.
class CountingAction {
public:
  explicit CountingAction(int signal) : signal_(signal) {
    g_delivered = 0;
    g_lastSignal = 0;
    struct sigaction action = {};
    action.sa_handler = CountingHandler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &before_);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_);
    pthread_sigmask(SIG_UNBLOCK, &one, &maskBefore_);
  }
  ~CountingAction() {
    pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
    sigaction(signal_, &before_, nullptr);
  }

private:
  int signal_;
  struct sigaction before_ = {};
  sigset_t maskBefore_ = {};
};

// Sets one action for one signal and puts the old one back.
class ScopedAction {
public:
  ScopedAction(int signal, sighandler_t handler) : signal_(signal) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &before_);
  }
  ~ScopedAction() { sigaction(signal_, &before_, nullptr); }

private:
  int signal_;
  struct sigaction before_ = {};
};

sighandler_t CurrentHandler(int signal) {
  struct sigaction now = {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

struct HeldCase {
  int signal;
  int deliveredAfter; // to the earlier action once the handed-back signal acts
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << platform::SignalName(c.signal);
}

class SignalHoldTest : public ::testing::TestWithParam<HeldCase> {};

// raise() delivers to this thread before it returns, so a signal that was not
// held has reached its action by the next line.
TEST_P(SignalHoldTest, HeldSignalIsToldOnceAndReachesTheEarlierActionOnlyWhenItActs) {
  const HeldCase c = GetParam();
  CountingAction counting(c.signal);
  std::promise<int> told;
  std::atomic<int> tellings{0};
  platform::HeldSignal held;
  {
    platform::SignalHold hold([&](int signal) {
      if (tellings.fetch_add(1) == 0) {
        told.set_value(signal);
      }
    });
    ASSERT_TRUE(hold.holding());
    ASSERT_EQ(raise(c.signal), 0);
    auto heard = told.get_future();
    ASSERT_EQ(heard.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(heard.get(), c.signal);
    ASSERT_EQ(raise(c.signal), 0);
    EXPECT_EQ(g_delivered.load(), 0);
    EXPECT_NE(CurrentHandler(c.signal), CountingHandler);
    held = hold.End();
    EXPECT_FALSE(hold.holding());
  }
  EXPECT_EQ(tellings.load(), 1);
  // The earlier action is back, but nothing reached it yet.
  EXPECT_EQ(CurrentHandler(c.signal), CountingHandler);
  EXPECT_EQ(g_delivered.load(), 0);
  EXPECT_EQ(held.signal(), c.deliveredAfter != 0 ? c.signal : 0);
  held.Act();
  EXPECT_EQ(g_delivered.load(), c.deliveredAfter);
  EXPECT_FALSE(held);
}

std::vector<HeldCase> HeldCases() {
  std::vector<HeldCase> cases = {{SIGINT, 1},  {SIGTERM, 1}, {SIGHUP, 1},    {SIGQUIT, 0},  {SIGUSR1, 1},
                                 {SIGUSR2, 1}, {SIGALRM, 1}, {SIGVTALRM, 1}, {SIGPROF, 1},  {SIGIO, 1},
                                 {SIGPWR, 1},  {SIGXCPU, 1}, {SIGXFSZ, 1},   {SIGSTKFLT, 1}};
  cases.push_back({SIGRTMIN, 1});
  cases.push_back({SIGRTMAX, 1});
  return cases;
}

std::string CaseName(int signal) {
  std::string name = platform::SignalName(signal);
  for (char& c : name) {
    if (c == '+' || c == '-') {
      c = '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalHoldTest, ::testing::ValuesIn(HeldCases()),
                         [](const auto& info) { return CaseName(info.param.signal); });

// What the system does to a process that gets the signal with its default
// action. A stopped child is killed.
enum class Default { Ends, Stops, Neither };

Default DefaultAction(int signal) {
  const pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, whose parent is in this session: a stop is not
    // discarded as it would be in an orphaned group.
    setpgid(0, 0);
    tq::test::ResetSignalsInChild();
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return Default::Stops;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal ? Default::Ends : Default::Neither;
}

TEST(SignalHoldSetTest, EverySignalFromOutsideThatWouldEndOrStopTheProcessIsHeldAndNoOtherOne) {
  // Faults of the program's own instructions keep their action (those that
  // another process can send by name are caught to tell the two apart);
  // SIGKILL and SIGSTOP cannot be held; SIGPIPE is ignored instead.
  const std::vector<int> leftAlone = {SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGKILL, SIGSTOP, SIGPIPE};
  std::vector<int> usable;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    struct sigaction now = {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
      usable.push_back(signal);
    }
  }
  ASSERT_GT(usable.size(), 40u);
  std::vector<Default> defaults;
  for (const int signal : usable) {
    defaults.push_back(DefaultAction(signal));
  }
  platform::SignalHold hold;
  for (std::size_t i = 0; i < usable.size(); ++i) {
    const int signal = usable[i];
    SCOPED_TRACE(platform::SignalName(signal));
    const bool expected = defaults[i] != Default::Neither &&
                          std::find(leftAlone.begin(), leftAlone.end(), signal) == leftAlone.end();
    const sighandler_t handler = CurrentHandler(signal);
    if (signal == SIGPIPE) {
      EXPECT_EQ(handler, SIG_IGN);
    } else {
      EXPECT_EQ(handler != SIG_DFL, expected);
    }
  }
}

// A forked child that holds signals and says on a pipe what it came to:
// "told" when its hold told a signal, "ended" once the hold has ended and it
// goes on. The parent waits on those lines and on the child's state.
class HeldChild {
public:
  // `during` runs in the child while the hold is in force.
  explicit HeldChild(const std::function<void()>& during) {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      setpgid(0, 0); // see DefaultAction
      tq::test::ResetSignalsInChild();
      // Taken by WaitForParent; blocked, it still continues a stopped child.
      sigset_t cont;
      sigemptyset(&cont);
      sigaddset(&cont, SIGCONT);
      sigprocmask(SIG_BLOCK, &cont, nullptr);
      const int out = fds[1];
      platform::HeldSignal held;
      {
        platform::SignalHold hold([out](int) { Say(out, "told\n"); });
        Say(out, "holding\n");
        during();
        // Until the parent has seen the hold tell (or long enough to know it
        // did not): a signal from the parent needs the time to arrive.
        WaitForParent();
        held = hold.End();
      }
      Say(out, "ended\n");
      held.Act();
      _exit(0);
    }
    close(fds[1]);
    read_ = fds[0];
  }
  ~HeldChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (read_ >= 0) {
      close(read_);
    }
  }

  pid_t pid() const { return pid_; }

  // The next line the child wrote (without its line feed); empty when it
  // ended without one or said nothing within the limit.
  std::string NextLine() {
    std::string line;
    char c = 0;
    struct pollfd wait = {read_, POLLIN, 0};
    while (poll(&wait, 1, 10000) == 1 && read(read_, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    return line;
  }

  // Lets the child end its hold.
  void Release() { kill(pid_, SIGCONT); }

  int WaitStopOrEnd() {
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
    reaped_ = !WIFSTOPPED(status);
    return status;
  }

private:
  static void Say(int fd, const char* text) {
    [[maybe_unused]] const ssize_t n = write(fd, text, strlen(text));
  }
  // SIGCONT from the parent, blocked in the child, ends the wait.
  static void WaitForParent() {
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    int signal = 0;
    sigwait(&cont, &signal);
  }

  pid_t pid_ = -1;
  int read_ = -1;
  bool reaped_ = false;
};

class SignalHoldStopTest : public ::testing::TestWithParam<int> {};

// Stopped mid-write, the scanner would wait half-written until someone typed
// fg: the stop comes once the hold has ended, and the program goes on after it.
TEST_P(SignalHoldStopTest, AStopIsHeldAndActsWhenTheHoldEnds) {
  const int stop = GetParam();
  HeldChild child([stop] { raise(stop); });
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ(child.NextLine(), "holding");
  // Not stopped: the hold told it.
  ASSERT_EQ(child.NextLine(), "told");
  child.Release();
  const int stopped = child.WaitStopOrEnd();
  ASSERT_TRUE(WIFSTOPPED(stopped));
  EXPECT_EQ(WSTOPSIG(stopped), stop);
  kill(child.pid(), SIGCONT);
  EXPECT_EQ(child.NextLine(), "ended");
  const int ended = child.WaitStopOrEnd();
  ASSERT_TRUE(WIFEXITED(ended));
  EXPECT_EQ(WEXITSTATUS(ended), 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, SignalHoldStopTest, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const auto& info) { return CaseName(info.param); });

class SignalHoldFaultTest : public ::testing::TestWithParam<int> {};

// kill -SEGV from another process is a request to end like any other: held,
// then acting once the hold has ended.
TEST_P(SignalHoldFaultTest, AFaultSentByAnotherProcessIsHeld) {
  const int fault = GetParam();
  HeldChild child([] {});
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ(child.NextLine(), "holding");
  ASSERT_EQ(kill(child.pid(), fault), 0);
  ASSERT_EQ(child.NextLine(), "told");
  child.Release();
  EXPECT_EQ(child.NextLine(), "ended");
  const int ended = child.WaitStopOrEnd();
  ASSERT_TRUE(WIFSIGNALED(ended));
  EXPECT_EQ(WTERMSIG(ended), fault);
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalHoldFaultTest, ::testing::Values(SIGSEGV, SIGBUS, SIGABRT),
                         [](const auto& info) { return CaseName(info.param); });

struct OwnFault {
  const char* name;
  int signal;
  void (*fault)();
};

void PrintTo(const OwnFault& c, std::ostream* os) {
  *os << c.name;
}

void WriteThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

class SignalHoldOwnFaultTest : public ::testing::TestWithParam<OwnFault> {};

// The program's own faults are not held: it ends at once, by the fault (or by
// a sanitizer's report of it), the hold telling nothing.
TEST_P(SignalHoldOwnFaultTest, TheProgramsOwnFaultActsAtOnce) {
  const OwnFault c = GetParam();
  HeldChild child(c.fault);
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ(child.NextLine(), "holding");
  EXPECT_EQ(child.NextLine(), "");
  const int ended = child.WaitStopOrEnd();
  ASSERT_FALSE(WIFSTOPPED(ended));
  const bool byTheFault = WIFSIGNALED(ended) && WTERMSIG(ended) == c.signal;
  const bool bySanitizer = WIFEXITED(ended) && WEXITSTATUS(ended) != 0;
  EXPECT_TRUE(byTheFault || bySanitizer) << ended;
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalHoldOwnFaultTest,
                         ::testing::Values(OwnFault{"NullWrite", SIGSEGV, WriteThroughNull},
                                           OwnFault{"Abort", SIGABRT, [] { abort(); }},
                                           OwnFault{"RaiseBus", SIGBUS, [] { raise(SIGBUS); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalHoldIgnoredTest, ASignalIgnoredWhenTheHoldBeginsStaysIgnoredAndIsNeitherToldNorHandedBack) {
  const ScopedAction ignoreHangup(SIGHUP, SIG_IGN);
  std::atomic<int> tellings{0};
  platform::HeldSignal held;
  {
    platform::SignalHold hold([&](int) { tellings.fetch_add(1); });
    EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
    ASSERT_EQ(raise(SIGHUP), 0);
    held = hold.End();
  }
  EXPECT_FALSE(held);
  EXPECT_EQ(tellings.load(), 0);
  EXPECT_EQ(CurrentHandler(SIGHUP), SIG_IGN);
}

TEST(SignalHoldPipeTest, WritingToAClosedPipeFailsInsteadOfKillingAndTheActionComesBack) {
  const sighandler_t before = CurrentHandler(SIGPIPE);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  {
    platform::SignalHold hold;
    EXPECT_EQ(CurrentHandler(SIGPIPE), SIG_IGN);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  close(fds[1]);
  EXPECT_EQ(CurrentHandler(SIGPIPE), before);
}

TEST(SignalHoldPipeTest, WhileAHeldSignalWaitsWritingToAClosedPipeStillFails) {
  const sighandler_t before = CurrentHandler(SIGPIPE);
  CountingAction counting(SIGTERM);
  platform::HeldSignal held;
  {
    platform::SignalHold hold;
    ASSERT_EQ(raise(SIGTERM), 0);
    held = hold.End();
  }
  ASSERT_EQ(held.signal(), SIGTERM);
  // The ending is being told: a reader that went away ends nothing.
  EXPECT_EQ(CurrentHandler(SIGPIPE), SIG_IGN);
  held.Act();
  EXPECT_EQ(CurrentHandler(SIGPIPE), before);
  EXPECT_EQ(g_delivered.load(), 1);
}

TEST(SignalHoldOrderTest, TheSignalsAskingToEndComeFirstInTheirOrder) {
  CountingAction usr1(SIGUSR1);
  CountingAction term(SIGTERM);
  CountingAction hup(SIGHUP);
  platform::HeldSignal held;
  {
    platform::SignalHold hold;
    ASSERT_EQ(raise(SIGUSR1), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGHUP), 0);
    held = hold.End();
  }
  EXPECT_EQ(held.signal(), SIGHUP);
  EXPECT_EQ(held.ExitStatus(), 128u + SIGHUP);
  held.Act();
  EXPECT_EQ(g_delivered.load(), 3);
  EXPECT_EQ(g_lastSignal.load(), SIGUSR1);
}

TEST(SignalHoldNestingTest, ASecondHoldHoldsNothingAndTheFirstStaysInForce) {
  CountingAction counting(SIGINT);
  {
    platform::SignalHold first;
    {
      platform::SignalHold second;
      EXPECT_FALSE(second.holding());
    }
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(g_delivered.load(), 0);
  }
  // The hold's end without End(): the held signal acts at once.
  EXPECT_EQ(g_delivered.load(), 1);
  // Without a hold the signal acts at once.
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(g_delivered.load(), 2);
}

TEST(SignalNameTest, TheSystemsNames) {
  EXPECT_EQ(platform::SignalName(SIGINT), "SIGINT");
  EXPECT_EQ(platform::SignalName(SIGUSR1), "SIGUSR1");
  EXPECT_EQ(platform::SignalName(SIGPWR), "SIGPWR");
  EXPECT_EQ(platform::SignalName(SIGIO), "SIGIO");
  EXPECT_EQ(platform::SignalName(SIGRTMIN), "SIGRTMIN");
  EXPECT_EQ(platform::SignalName(SIGRTMIN + 2), "SIGRTMIN+2");
  EXPECT_EQ(platform::SignalName(SIGRTMAX - 1), "SIGRTMAX-1");
  EXPECT_EQ(platform::SignalName(SIGRTMAX), "SIGRTMAX");
  EXPECT_EQ(platform::KindOf(SIGINT), platform::SignalKind::Interrupt);
  EXPECT_EQ(platform::KindOf(SIGHUP), platform::SignalKind::Hangup);
  EXPECT_EQ(platform::KindOf(SIGTERM), platform::SignalKind::Terminate);
  EXPECT_EQ(platform::KindOf(SIGUSR2), platform::SignalKind::Other);
  EXPECT_EQ(platform::KindOf(SIGTSTP), platform::SignalKind::Stop);
}

} // namespace
