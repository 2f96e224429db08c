/*
 * Forwards the free time functions to the clock installed in the current platform state, or to the
 * system clock when none is installed, looking it up again on each call.
 */
#include "platform/clock.h"

#include "platform/state.h"
#include "platform/system_clock.h"

#include <atomic>

namespace platform {

// The system clock must override this, or the call would recurse without end.
std::uint64_t Clock::UtcMicroseconds() {
  return SystemClock().UtcMicroseconds();
}

Clock& CurrentClock() noexcept {
  Clock* c = PlatformSlot().Current().clock.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

Clock* InstallClock(Clock* clock) noexcept {
  return PlatformSlot().Current().clock.exchange(clock, std::memory_order_acq_rel);
}

DWORD GetTickCount() noexcept {
  return CurrentClock().TickCount();
}

void Sleep(DWORD milliseconds) noexcept {
  CurrentClock().Sleep(milliseconds);
}

void GetLocalTime(SYSTEMTIME* time) noexcept {
  if (time) {
    *time = CurrentClock().LocalTime();
  }
}

std::uint64_t UtcMicroseconds() noexcept {
  return CurrentClock().UtcMicroseconds();
}

} // namespace platform
