#pragma once

#include "device/state.h"
#include "diag/state.h"
#include "framework/state.h"
#include "platform/state.h"
#include "platform/types.h"
#include "resources/resources.h"
#include "transport/state.h"

namespace platform {
class Clock;
class DeviceBackend;
} // namespace platform

// Everything the program keeps per process: each layer's share (log modules,
// handle tables, clock, device backend, UI backend and message boxes, resource
// set, status-name buffer). Made at start-up, current for its lifetime; the
// tool's C-style functions reach the current one. One context is current at a
// time, so the open device handle and the log module stay the process's.
class Context {
public:
  // Fresh state for every layer: no log module, nothing open, the system's
  // clock and devices, no UI backend, the built-in resources.
  Context() noexcept;
  // Closes transport records still open, then the context that was current
  // before is current again. Device handles are their connections' to close.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The transport's and the device library's log module.
  void SetLogModule(platform::HMODULE module) noexcept;
  void UseClock(platform::Clock& clock) noexcept;
  void UseDevices(platform::DeviceBackend& devices) noexcept;
  // The UI backend, which draws the message boxes too.
  void UseUi(UiBackend& backend) noexcept;
  void UseResources(const ResourceSet& set) noexcept;

private:
  template <class State> struct Share {
    explicit Share(platform::ContextSlot<State>& slot) noexcept : current(slot, state) {}
    State state;
    platform::CurrentStateScope<State> current;
  };

  Share<platform::PlatformState> platform_;
  Share<FrameworkState> framework_;
  Share<ResourceState> resources_;
  Share<DiagState> diag_;
  Share<tqcommio::TransportState> transport_;
  Share<TqDvState> device_;
};
