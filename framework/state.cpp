/*
 * Holds the framework's single context slot, a function-local static built on first use.
 */
#include "framework/state.h"

platform::ContextSlot<FrameworkState>& FrameworkSlot() noexcept {
  static platform::ContextSlot<FrameworkState> slot;
  return slot;
}
