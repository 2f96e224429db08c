/*
 * Keeps the one PlatformState slot, built on the first call.
 */
#include "platform/state.h"

namespace platform {

ContextSlot<PlatformState>& PlatformSlot() noexcept {
  static ContextSlot<PlatformState> slot;
  return slot;
}

} // namespace platform
