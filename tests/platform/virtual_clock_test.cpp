/*
 * Checks the virtual clock that can take over platform::Sleep, GetTickCount and GetLocalTime. A
 * VirtualClock becomes the current clock when it is constructed and gives way to the previous one
 * when destroyed, so a test moves it by Sleep or Advance and reads time back through the free
 * functions. The last test constructs none and so reads the system's own clock.
 */
#include "platform/fake/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::DWORD;
using platform::SYSTEMTIME;
using platform::fake::VirtualClock;

SYSTEMTIME Now() {
  SYSTEMTIME t{};
  platform::GetLocalTime(&t);
  return t;
}

// The order is year, month, weekday, day, as in the brace initialisers below, with weekday 0 for
// Sunday. Comparing vectors checks the weekday along with the date.
std::vector<int> Fields(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

TEST(VirtualClock, SleepAdvancesAtOnceAndCallsTheHook) {
  VirtualClock clock(5000);
  std::vector<DWORD> ticks;
  clock.OnSleep([&](DWORD tick) { ticks.push_back(tick); });
  EXPECT_EQ(platform::GetTickCount(), 5000u);
  platform::Sleep(20000);
  platform::Sleep(500);
  EXPECT_EQ(platform::GetTickCount(), 25500u);
  // The hook gets the tick after each sleep: 5000 + 20000 = 25000, then 25000 + 500 = 25500.
  EXPECT_EQ(ticks, (std::vector<DWORD>{25000, 25500}));
  clock.Advance(7);
  EXPECT_EQ(platform::GetTickCount(), 25507u);
  // Elapsed counts from the starting tick, sleeps and advances together: 25507 - 5000 = 20507.
  EXPECT_EQ(clock.Elapsed(), 20507u);
  EXPECT_EQ(ticks.size(), 2u); // Advance is no sleep
}

TEST(VirtualClock, InstallsForItsLifetimeAndNests) {
  platform::Clock* system = &platform::CurrentClock();
  {
    VirtualClock outer(100);
    {
      VirtualClock inner(900);
      EXPECT_EQ(&platform::CurrentClock(), &inner);
      EXPECT_EQ(platform::GetTickCount(), 900u);
    }
    EXPECT_EQ(&platform::CurrentClock(), &outer);
    // The outer clock kept its own count while the inner one was current.
    EXPECT_EQ(platform::GetTickCount(), 100u);
  }
  EXPECT_EQ(&platform::CurrentClock(), system);
}

TEST(VirtualClock, TickCountWraps) {
  // The start is the largest 32-bit tick: the first millisecond wraps it to 0, the second makes it
  // 1.
  VirtualClock clock(0xFFFFFFFFu);
  clock.Advance(2);
  EXPECT_EQ(platform::GetTickCount(), 1u);
}

TEST(VirtualClock, LocalTimeFollowsTheCalendar) {
  struct Case {
    SYSTEMTIME start;
    DWORD advance;
    SYSTEMTIME expected;
  };
  // 86400000 ms is one day. February 28 leads to the 29th in 2024 and 2000, but to March 1 in 2023
  // and in 2100, a century year not divisible by 400.
  const Case cases[] = {
      {{2024, 5, 1, 6, 7, 8, 9, 10}, 0, {2024, 5, 1, 6, 7, 8, 9, 10}},
      {{2024, 5, 1, 6, 7, 8, 9, 10}, 990, {2024, 5, 1, 6, 7, 8, 10, 0}},
      {{2023, 12, 0, 31, 23, 59, 59, 999}, 1, {2024, 1, 1, 1, 0, 0, 0, 0}},
      {{2024, 2, 3, 28, 12, 0, 0, 0}, 86400000, {2024, 2, 4, 29, 12, 0, 0, 0}},
      {{2023, 2, 2, 28, 12, 0, 0, 0}, 86400000, {2023, 3, 3, 1, 12, 0, 0, 0}},
      {{2100, 2, 0, 28, 0, 0, 0, 0}, 86400000, {2100, 3, 1, 1, 0, 0, 0, 0}},
      {{2000, 2, 1, 28, 0, 0, 0, 0}, 86400000, {2000, 2, 2, 29, 0, 0, 0, 0}},
      {{2024, 4, 2, 30, 23, 0, 0, 0}, 3600000, {2024, 5, 3, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance);
    VirtualClock clock(0, c.start);
    clock.Advance(c.advance);
    EXPECT_EQ(Fields(Now()), Fields(c.expected));
  }
}

TEST(VirtualClock, SetLocalTimeCountsOnFromThatMoment) {
  VirtualClock clock;
  clock.Advance(5000);
  // The 5000 ms advanced before this call must not be added to the new time; only the 1500 ms
  // slept afterwards count.
  clock.SetLocalTime({2030, 1, 2, 1, 0, 0, 0, 0});
  EXPECT_EQ(Fields(Now()), Fields({2030, 1, 2, 1, 0, 0, 0, 0}));
  platform::Sleep(1500);
  EXPECT_EQ(Fields(Now()), Fields({2030, 1, 2, 1, 0, 0, 1, 500}));
}

TEST(SystemClock, GivesAPlausibleLocalTime) {
  const SYSTEMTIME t = Now();
  EXPECT_GE(t.wYear, 2020);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  EXPECT_LE(t.wMilliseconds, 999);
  platform::GetLocalTime(nullptr); // tolerated
}

} // namespace
