/*
 * Simulates time with a counter of elapsed milliseconds that only Sleep and Advance move; the tick
 * count and the calendar time are both computed from it when asked for. One mutex guards the
 * counter, the local-time base and the hook. The constructor installs the clock and remembers the
 * one it displaced, and the destructor puts that one back, so nested clocks must end in reverse
 * order.
 */
#include "platform/fake/virtual_clock.h"

namespace platform::fake {

namespace {

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysIn(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[(m - 1) % 12];
}

// Adds milliseconds to a calendar time.
SYSTEMTIME AddMs(SYSTEMTIME t, std::uint64_t ms) {
  std::uint64_t total = t.wMilliseconds + ms;
  t.wMilliseconds = static_cast<std::uint16_t>(total % 1000);
  total = total / 1000 + t.wSecond;
  t.wSecond = static_cast<std::uint16_t>(total % 60);
  total = total / 60 + t.wMinute;
  t.wMinute = static_cast<std::uint16_t>(total % 60);
  total = total / 60 + t.wHour;
  t.wHour = static_cast<std::uint16_t>(total % 24);
  std::uint64_t days = total / 24;
  // Days are carried one at a time so that month lengths and leap years apply: 28 February 2024
  // plus 2 days passes the 29th and ends on 1 March.
  while (days > 0) {
    --days;
    t.wDayOfWeek = static_cast<std::uint16_t>((t.wDayOfWeek + 1) % 7);
    if (++t.wDay > DaysIn(t.wYear, t.wMonth)) {
      t.wDay = 1;
      if (++t.wMonth > 12) {
        t.wMonth = 1;
        ++t.wYear;
      }
    }
  }
  return t;
}

} // namespace

VirtualClock::VirtualClock(DWORD startTick, SYSTEMTIME local)
    : start_(startTick), local_(local), previous_(InstallClock(this)) {}

VirtualClock::~VirtualClock() { InstallClock(previous_); }

DWORD VirtualClock::TickCount() {
  std::lock_guard<std::mutex> l(lock_);
  return static_cast<DWORD>(start_ + elapsed_);
}

void VirtualClock::Sleep(DWORD milliseconds) {
  std::function<void(DWORD)> hook;
  DWORD tick;
  {
    std::lock_guard<std::mutex> l(lock_);
    elapsed_ += milliseconds;
    tick = static_cast<DWORD>(start_ + elapsed_);
    hook = onSleep_;
  }
  // The hook was copied under the lock but runs without it, because std::mutex is not recursive
  // and a hook that calls this clock would otherwise deadlock.
  if (hook) {
    hook(tick);
  }
}

SYSTEMTIME VirtualClock::LocalTime() {
  std::lock_guard<std::mutex> l(lock_);
  // Only time since the last SetLocalTime counts: set at 5000 elapsed and read at 7000, it adds
  // 2000 ms.
  return AddMs(local_, elapsed_ - localMs_);
}

void VirtualClock::Advance(DWORD milliseconds) {
  std::lock_guard<std::mutex> l(lock_);
  elapsed_ += milliseconds;
}

void VirtualClock::SetLocalTime(const SYSTEMTIME& time) {
  std::lock_guard<std::mutex> l(lock_);
  local_ = time;
  localMs_ = elapsed_;
}

std::uint64_t VirtualClock::Elapsed() const {
  std::lock_guard<std::mutex> l(lock_);
  return elapsed_;
}

void VirtualClock::OnSleep(std::function<void(DWORD)> hook) {
  std::lock_guard<std::mutex> l(lock_);
  onSleep_ = std::move(hook);
}

} // namespace platform::fake
