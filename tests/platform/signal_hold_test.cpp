// The signal hold in this process: held signals reach the earlier action only
// when what the hold handed back acts, SIGPIPE is ignored meanwhile, the first
// signal is told once, and the set held is every signal from outside whose
// default action ends a process, as the system itself shows it.
#include "platform/signal_hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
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
// action: true when it ends (by that signal). A stopped child is killed.
bool DefaultActionEnds(int signal) {
  const pid_t pid = fork();
  if (pid == 0) {
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(signal, &dfl, nullptr);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

TEST(SignalHoldSetTest, EverySignalFromOutsideThatWouldEndTheProcessIsHeldAndNoOtherOne) {
  // Faults of the program's own instructions keep their action; SIGKILL
  // cannot be held; SIGPIPE is ignored instead.
  const std::vector<int> leftAlone = {SIGSEGV, SIGBUS, SIGILL,  SIGFPE, SIGABRT,
                                      SIGTRAP, SIGSYS, SIGKILL, SIGPIPE};
  std::vector<int> usable;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    struct sigaction now = {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
      usable.push_back(signal);
    }
  }
  ASSERT_GT(usable.size(), 40u);
  std::vector<bool> ends;
  for (const int signal : usable) {
    ends.push_back(DefaultActionEnds(signal));
  }
  platform::SignalHold hold;
  for (std::size_t i = 0; i < usable.size(); ++i) {
    const int signal = usable[i];
    SCOPED_TRACE(platform::SignalName(signal));
    const bool expected = ends[i] && std::find(leftAlone.begin(), leftAlone.end(), signal) == leftAlone.end();
    const sighandler_t handler = CurrentHandler(signal);
    if (signal == SIGPIPE) {
      EXPECT_EQ(handler, SIG_IGN);
    } else {
      EXPECT_EQ(handler != SIG_DFL, expected);
    }
  }
}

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
}

} // namespace
