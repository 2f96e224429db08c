#pragma once

#include <cstdint>
#include <string>

// Asking the system not to sleep, shut down or go idle while work runs that
// must not be cut short.
namespace platform {

// While it lives, holds a blocking inhibitor lock of the login manager for
// sleep, shutdown and idle, taken over the system bus with `who` (the
// program's name) and `why`. Without a login manager or a system bus it
// holds nothing, and failure() says why. The lock goes when it is destroyed.
// On Windows it keeps the system from sleeping through the thread's execution
// state, and is destroyed on the thread that made it.
class SleepInhibitor {
public:
  SleepInhibitor(const std::string& who, const std::string& why);
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  bool held() const noexcept { return handle_ >= 0; }
  // Why no lock is held; empty while one is.
  const std::string& failure() const noexcept { return failure_; }

private:
  // The lock's descriptor, or on Windows the execution state before.
  std::intptr_t handle_ = -1;
  std::string failure_;
};

} // namespace platform
