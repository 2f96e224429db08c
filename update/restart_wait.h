#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>

// The wait for the scanner to come back after a download: a fixed budget of
// steps of sleeping, a quiet time without attempts, then one attempt to
// re-open per step.
namespace update {

inline constexpr int kRestartSteps = 40;
inline constexpr platform::DWORD kRestartStepMs = 500;
// The span over which the bar fills: to 90 during the quiet time, then
// towards 100 while re-opening is tried.
inline constexpr platform::DWORD kRestartSpanMs = 20000;

// Quiet times: how long each firmware's restart takes at least.
inline constexpr platform::DWORD kFirmware1QuietMs = 8000;
inline constexpr platform::DWORD kFirmware2QuietMs = 3000;

// The bar after the step that began `elapsedMs` into the wait (the time
// spent in attempts not counted): 90 * e / T up to the quiet time T, then
// 90 + 10 * (e - T) / (20000 - T). quietMs must be below kRestartSpanMs.
unsigned RestartProgress(platform::DWORD elapsedMs, platform::DWORD quietMs) noexcept;

// Runs the wait. Each step sleeps kRestartStepMs first (platform::Sleep);
// within the quiet time it only moves the bar, after it tries `reopen` and
// moves the bar when that fails. True as soon as `reopen` succeeds (the bar
// is left to the caller then); false after the last step.
bool WaitForRestart(platform::DWORD quietMs, const std::function<bool()>& reopen,
                    const std::function<void(unsigned)>& setProgress);

} // namespace update
