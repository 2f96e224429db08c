#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Waits bounded by real time whichever clock is installed: the pauses of a
// modal loop and a watchdog's limit. A virtual clock jumps whenever a worker
// sleeps, so these must not follow it; queued work or a poke ends them early,
// which is how tests drive them.
namespace platform {

// Waits on changed (its mutex held through lock) until ready() holds or limit
// has passed; returns ready().
bool WaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
             std::chrono::milliseconds limit, const std::function<bool()>& ready);

// A point a given span of real time after its making.
class RealTimeLimit {
public:
  explicit RealTimeLimit(std::chrono::milliseconds span);
  // Time left, zero once passed.
  std::chrono::milliseconds Left() const;
  bool Passed() const { return Left().count() == 0; }

private:
  std::chrono::steady_clock::time_point end_;
};

} // namespace platform
