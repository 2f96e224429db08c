#pragma once

#include "platform/context_slot.h"
#include "platform/types.h"
#include "transport/record.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace tqcommio {

inline constexpr std::size_t kHandleSlots = 16;

// The transport's share of a context: its log module (off until start-up
// hands one over) and the table of open handles, 16 slots filled lowest first.
struct TransportState {
  std::atomic<platform::HMODULE> logModule{platform::kNoModule};
  std::array<TqCommIoRecord*, kHandleSlots> slots{};
  std::size_t count = 0;
};

platform::ContextSlot<TransportState>& TransportSlot() noexcept;

} // namespace tqcommio
