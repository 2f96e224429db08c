/*
 * Measures waits on the steady clock, either on a condition variable or as an end point that
 * callers poll.
 */
#include "platform/real_time_wait.h"

namespace platform {

bool WaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
             std::chrono::milliseconds limit, const std::function<bool()>& ready) {
  return changed.wait_for(lock, limit, ready);
}

RealTimeLimit::RealTimeLimit(std::chrono::milliseconds span)
    : end_(std::chrono::steady_clock::now() + span) {}

std::chrono::milliseconds RealTimeLimit::Left() const {
  const auto now = std::chrono::steady_clock::now();
  if (now >= end_) {
    return std::chrono::milliseconds{0};
  }
  // Rounds down: with 0.4 ms to go this gives 0, and Passed() is already true.
  return std::chrono::duration_cast<std::chrono::milliseconds>(end_ - now);
}

} // namespace platform
