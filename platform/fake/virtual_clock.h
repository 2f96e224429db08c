#pragma once

#include "platform/clock.h"

#include <functional>
#include <mutex>

namespace platform::fake {

// A clock that only moves when told: Sleep advances it at once, so code that
// waits 20 s runs in microseconds. Installs itself for its lifetime.
class VirtualClock final : public Clock {
public:
  explicit VirtualClock(DWORD startTick = 1000000, SYSTEMTIME local = {2024, 5, 1, 6, 7, 8, 9, 10});
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  DWORD TickCount() override;
  void Sleep(DWORD milliseconds) override;
  SYSTEMTIME LocalTime() override;

  // Moves time forward (tick count and local time alike).
  void Advance(DWORD milliseconds);
  void SetLocalTime(const SYSTEMTIME& time);
  // Milliseconds passed since construction.
  std::uint64_t Elapsed() const;
  // Called after every Sleep with the tick count reached (outside the lock).
  void OnSleep(std::function<void(DWORD tick)> hook);

private:
  mutable std::mutex lock_;
  DWORD start_;
  std::uint64_t elapsed_ = 0;
  SYSTEMTIME local_;
  std::uint64_t localMs_ = 0;
  std::function<void(DWORD)> onSleep_;
  Clock* previous_;
};

} // namespace platform::fake
