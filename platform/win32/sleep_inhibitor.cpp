#include "platform/sleep_inhibitor.h"

#include <windows.h>

namespace platform {

// Keeps the system awake from this thread until the inhibitor goes; the
// state the thread had before is put back then. The display may sleep.
SleepInhibitor::SleepInhibitor(const std::string&, const std::string&) {
  const EXECUTION_STATE before = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  if (before == 0) {
    failure_ = "SetThreadExecutionState failed (error " + std::to_string(::GetLastError()) + ")";
    return;
  }
  handle_ = static_cast<std::intptr_t>(before);
}

SleepInhibitor::~SleepInhibitor() {
  if (handle_ < 0) {
    return;
  }
  const auto before = static_cast<EXECUTION_STATE>(handle_);
  // Flags set without ES_CONTINUOUS were one-off resets, not a state.
  ::SetThreadExecutionState((before & ES_CONTINUOUS) != 0 ? before : ES_CONTINUOUS);
}

} // namespace platform
