#include "device/log_module.h"

#include <atomic>

namespace {
// Set once at start-up, read by every report of the device layer.
std::atomic<platform::HMODULE> g_logModule{0};
} // namespace

platform::HMODULE TqDv_LogModule() noexcept {
  return g_logModule.load(std::memory_order_relaxed);
}

void TqDv_SetLogModule(platform::HMODULE module) noexcept {
  g_logModule.store(module, std::memory_order_relaxed);
}
