#pragma once

#include "platform/context_slot.h"
#include "platform/types.h"

#include <atomic>

// The device library's share of a context: its log module (0 until start-up
// sets it) and how many handles are open (the connections own them).
struct TqDvState {
  std::atomic<platform::HMODULE> logModule{0};
  int openCount = 0;
};

platform::ContextSlot<TqDvState>& TqDvSlot() noexcept;
