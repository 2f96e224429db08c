/*
 * Paces the wait for a restarting scanner by counting steps, not by reading a clock, and turns the
 * step's nominal time into a bar position.
 */
#include "update/restart_wait.h"

#include "platform/clock.h"

namespace update {

unsigned RestartProgress(platform::DWORD elapsedMs, platform::DWORD quietMs) noexcept {
  if (elapsedMs <= quietMs) {
    // A quiet time of 0 gets here only with elapsedMs 0; answering 90 avoids dividing by zero.
    return quietMs == 0 ? 90 : static_cast<unsigned>(std::uint64_t{90} * elapsedMs / quietMs);
  }
  return 90 + static_cast<unsigned>(std::uint64_t{10} * (elapsedMs - quietMs) / (kRestartSpanMs - quietMs));
}

bool WaitForRestart(platform::DWORD quietMs, const std::function<bool()>& reopen,
                    const std::function<void(unsigned)>& setProgress) {
  for (int step = 0; step < kRestartSteps; ++step) {
    platform::Sleep(kRestartStepMs);
    // Counted from the step's start: with quietMs 8000 the first attempt comes at step 17 (8500),
    // after 18 sleeps.
    const platform::DWORD elapsed = kRestartStepMs * static_cast<platform::DWORD>(step);
    if (elapsed > quietMs && reopen()) {
      return true;
    }
    setProgress(RestartProgress(elapsed, quietMs));
  }
  return false;
}

} // namespace update
