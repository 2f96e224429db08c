/*
 * Tests the timed wait for a restarted device: when the first attempt comes, how often it is
 * repeated and which bar positions are reported. The waits are timed by a VirtualClock, whose
 * Elapsed gives the time slept so far. Callbacks note the attempts and positions, which are held
 * against the expectations in kCases for two quiet times. RestartProgress, the formula behind the
 * positions, is also tested by itself.
 */
#include "update/restart_wait.h"

#include "platform/fake/virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace update {
namespace {

// The expected course of one wait. Its 40 steps of 500 ms are either quiet or end in an attempt,
// so the length of quietProgress and attempts add up to 40: 17 + 23 for firmware 1, 7 + 33 for
// firmware 2.
struct WaitCase {
  platform::DWORD quietMs;
  // When none succeeds: (20000 - 9000) / 500 + 1 = 23, and (20000 - 4000) / 500 + 1 = 33.
  int attempts;
  platform::DWORD firstAttemptAfterMs; // of sleeping
  std::vector<unsigned> quietProgress;
};

const WaitCase kCases[] = {
    {kFirmware1QuietMs, 23, 9000, {0, 5, 11, 16, 22, 28, 33, 39, 45, 50, 56, 61, 67, 73, 78, 84, 90}},
    {kFirmware2QuietMs, 33, 4000, {0, 15, 30, 45, 60, 75, 90}},
};

TEST(WaitForRestartTest, GivesUpAfterFortyStepsWithTheAttemptsOfItsQuietTime) {
  for (const WaitCase& c : kCases) {
    platform::fake::VirtualClock clock;
    std::vector<std::uint64_t> attemptsAt;
    std::vector<unsigned> progress;
    const bool back = WaitForRestart(
        c.quietMs,
        [&] {
          attemptsAt.push_back(clock.Elapsed());
          return false;
        },
        [&](unsigned pos) { progress.push_back(pos); });

    EXPECT_FALSE(back);
    EXPECT_EQ(clock.Elapsed(), 20000u) << c.quietMs;
    // Asserted because front() below needs at least one attempt.
    ASSERT_EQ(attemptsAt.size(), static_cast<std::size_t>(c.attempts)) << c.quietMs;
    EXPECT_EQ(attemptsAt.front(), c.firstAttemptAfterMs) << c.quietMs;
    for (std::size_t i = 1; i < attemptsAt.size(); ++i) {
      EXPECT_EQ(attemptsAt[i] - attemptsAt[i - 1], 500u);
    }
    // One position per step: the quiet steps fill the bar to 90, then it
    // creeps from 90 to 99, never reaching 100.
    ASSERT_EQ(progress.size(), 40u);
    // The split relies on the 40 positions asserted above; for firmware 1 the first 17 are quiet
    // and 23 remain, one for each failed attempt.
    const std::vector<unsigned> quiet(progress.begin(), progress.begin() + c.quietProgress.size());
    EXPECT_EQ(quiet, c.quietProgress) << c.quietMs;
    const std::vector<unsigned> after(progress.begin() + c.quietProgress.size(), progress.end());
    EXPECT_EQ(after.front(), 90u);
    EXPECT_EQ(after.back(), 99u);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
  }
}

TEST(WaitForRestartTest, EndsAtTheFirstSuccessfulAttempt) {
  for (const WaitCase& c : kCases) {
    for (int successAt : {1, 3}) {
      platform::fake::VirtualClock clock;
      int attempts = 0;
      std::vector<unsigned> progress;
      const bool back = WaitForRestart(
          c.quietMs, [&] { return ++attempts == successAt; }, [&](unsigned pos) { progress.push_back(pos); });
      EXPECT_TRUE(back);
      EXPECT_EQ(attempts, successAt);
      // For firmware 1 and success at the third attempt: 9000 + 500 * 2 = 10000 ms, with 17 + 2 =
      // 19 positions reported.
      EXPECT_EQ(clock.Elapsed(), c.firstAttemptAfterMs + 500u * (successAt - 1)) << c.quietMs;
      // No position for the successful step: the caller sets 100.
      EXPECT_EQ(progress.size(), c.quietProgress.size() + successAt - 1);
    }
  }
}

TEST(RestartProgressTest, FollowsTheTwoSlopes) {
  // Firmware 1: 90 * e / 8000 in the quiet time, 90 + 10 * (e - 8000) / 12000 after.
  EXPECT_EQ(RestartProgress(500, 8000), 5u);
  // The slopes meet here: both formulas give 90 at the end of the quiet time.
  EXPECT_EQ(RestartProgress(8000, 8000), 90u);
  // Integer division holds the bar at first: 10000 / 12000 is 0, and 15000 / 12000 at 9500 is 1.
  EXPECT_EQ(RestartProgress(9000, 8000), 90u);
  EXPECT_EQ(RestartProgress(9500, 8000), 91u);
  // The last step's value: 115000 / 12000 is 9, so 99. Only 20000 would give 100.
  EXPECT_EQ(RestartProgress(19500, 8000), 99u);
  // Firmware 2: divisor 17000.
  EXPECT_EQ(RestartProgress(4500, 3000), 90u);
  // 20000 / 17000 is 1, while 15000 / 17000 at 4500 is still 0.
  EXPECT_EQ(RestartProgress(5000, 3000), 91u);
  EXPECT_EQ(RestartProgress(19500, 3000), 99u);
}

} // namespace
} // namespace update
