#include "framework/backend.h"

#include "framework/state.h"

UiBackend* CurrentBackend() noexcept {
  return FrameworkSlot().Current().backend.load(std::memory_order_acquire);
}

BackendScope::BackendScope(UiBackend& backend) noexcept
    : previous_(FrameworkSlot().Current().backend.exchange(&backend, std::memory_order_acq_rel)),
      previousSink_(InstallMessageBoxSink(&backend)) {}

BackendScope::~BackendScope() {
  InstallMessageBoxSink(previousSink_);
  FrameworkSlot().Current().backend.store(previous_, std::memory_order_release);
}
