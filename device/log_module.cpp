/*
 * Log module reads and writes both go through the current context's device state.
 */
#include "device/log_module.h"

#include "device/state.h"

platform::ContextSlot<TqDvState>& TqDvSlot() noexcept {
  // Constructed on first use, so a caller during static initialization finds it ready.
  static platform::ContextSlot<TqDvState> slot;
  return slot;
}

platform::HMODULE TqDv_LogModule() noexcept {
  return TqDvSlot().Current().logModule.load(std::memory_order_relaxed);
}

void TqDv_SetLogModule(platform::HMODULE module) noexcept {
  TqDvSlot().Current().logModule.store(module, std::memory_order_relaxed);
}
