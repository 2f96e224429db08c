#pragma once

#include "platform/context_slot.h"

#include <atomic>

namespace platform {

class Clock;
class DeviceBackend;

// The platform's share of a context: the clock and the device backend in use
// (null: the system's).
struct PlatformState {
  std::atomic<Clock*> clock{nullptr};
  std::atomic<DeviceBackend*> devices{nullptr};
};

ContextSlot<PlatformState>& PlatformSlot() noexcept;

} // namespace platform
