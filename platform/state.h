#pragma once

#include "platform/context_slot.h"

#include <atomic>

namespace platform {

class Clock;
class DeviceBackend;
class TransferWatch;

// The platform's share of a context: the clock and the device backend in use
// (null: the system's), and a test's watch on transfers that wait.
struct PlatformState {
  std::atomic<Clock*> clock{nullptr};
  std::atomic<DeviceBackend*> devices{nullptr};
  std::atomic<TransferWatch*> transferWatch{nullptr};
};

ContextSlot<PlatformState>& PlatformSlot() noexcept;

} // namespace platform
