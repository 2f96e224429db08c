#include "framework/backend.h"

#include <atomic>

namespace {
std::atomic<UiBackend*> g_backend{nullptr};
}

UiBackend* CurrentBackend() noexcept {
  return g_backend.load(std::memory_order_acquire);
}

BackendScope::BackendScope(UiBackend& backend) noexcept
    : previous_(g_backend.exchange(&backend, std::memory_order_acq_rel)),
      previousSink_(InstallMessageBoxSink(&backend)) {}

BackendScope::~BackendScope() {
  InstallMessageBoxSink(previousSink_);
  g_backend.store(previous_, std::memory_order_release);
}
