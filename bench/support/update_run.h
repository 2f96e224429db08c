#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <optional>

namespace tq::bench {

// The system's tick count and local time, but sleeping returns at once: the
// scanner's restart wait costs nothing, every other time stays real.
class InstantSleepClock final : public platform::Clock {
public:
  InstantSleepClock();
  ~InstantSleepClock() override;
  InstantSleepClock(const InstantSleepClock&) = delete;
  InstantSleepClock& operator=(const InstantSleepClock&) = delete;

  platform::DWORD TickCount() override { return system_->TickCount(); }
  void Sleep(platform::DWORD) override {}
  platform::SYSTEMTIME LocalTime() override { return system_->LocalTime(); }

private:
  platform::Clock* system_;
  platform::Clock* previous_;
};

// One whole run of the update procedure on a windowless main dialog against
// the scanner in the current runtime folder: open and read at initialisation,
// the start button, OK to the warning, the downloads, the restart waits and
// the read-back. Nothing when the dialog could not open the scanner or the
// worker did not end. The error log (when the log module is not -1) lies
// beside the module's mapped path. Each run is recorded in a file of its own.
std::optional<std::uint32_t> RunOneUpdate();

} // namespace tq::bench
