// The signal hold in this process: held signals reach the earlier action only
// when the hold ends, SIGPIPE is ignored meanwhile, and the first signal is
// told once.
#include "platform/signal_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_delivered{0};
std::atomic<int> g_lastSignal{0};

void CountingHandler(int signal) {
  g_delivered.fetch_add(1);
  g_lastSignal = signal;
}

// Installs the counting handler for one signal and puts the old action back.
class CountingAction {
public:
  explicit CountingAction(int signal) : signal_(signal) {
    g_delivered = 0;
    g_lastSignal = 0;
    struct sigaction action = {};
    action.sa_handler = CountingHandler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_, &action, &before_);
  }
  ~CountingAction() { sigaction(signal_, &before_, nullptr); }

private:
  int signal_;
  struct sigaction before_ = {};
};

sighandler_t CurrentHandler(int signal) {
  struct sigaction now = {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// Waits in real time (the handler runs on some thread of this process).
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct HeldCase {
  int signal;
  int deliveredAfter; // to the earlier action once the hold ends
};

void PrintTo(const HeldCase& c, std::ostream* os) {
  *os << platform::SignalName(c.signal);
}

class SignalHoldTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(SignalHoldTest, HeldSignalIsToldOnceAndReachesTheEarlierActionOnlyAfterTheHold) {
  const HeldCase c = GetParam();
  CountingAction counting(c.signal);
  std::promise<int> told;
  std::atomic<int> tellings{0};
  {
    platform::SignalHold hold([&](int signal) {
      if (tellings.fetch_add(1) == 0) {
        told.set_value(signal);
      }
    });
    ASSERT_TRUE(hold.holding());
    ASSERT_EQ(kill(getpid(), c.signal), 0);
    auto heard = told.get_future();
    ASSERT_EQ(heard.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(heard.get(), c.signal);
    ASSERT_EQ(kill(getpid(), c.signal), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_delivered.load(), 0);
    EXPECT_NE(CurrentHandler(c.signal), CountingHandler);
  }
  EXPECT_EQ(tellings.load(), 1);
  EXPECT_EQ(g_delivered.load(), c.deliveredAfter);
  EXPECT_EQ(CurrentHandler(c.signal), CountingHandler);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalHoldTest,
                         ::testing::Values(HeldCase{SIGINT, 1}, HeldCase{SIGTERM, 1}, HeldCase{SIGHUP, 1},
                                           HeldCase{SIGQUIT, 0}),
                         [](const auto& info) {
                           return std::string(platform::SignalName(info.param.signal));
                         });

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

TEST(SignalHoldNestingTest, ASecondHoldHoldsNothingAndTheFirstStaysInForce) {
  CountingAction counting(SIGINT);
  {
    platform::SignalHold first;
    {
      platform::SignalHold second;
      EXPECT_FALSE(second.holding());
    }
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_delivered.load(), 0);
  }
  EXPECT_TRUE(WaitFor([] { return g_delivered.load() == 1; }));
  // Without a hold the signal acts at once.
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(WaitFor([] { return g_delivered.load() == 2; }));
}

} // namespace
