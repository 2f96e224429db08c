#pragma once

#include "device/tqdv.h"
#include "platform/context_slot.h"
#include "platform/types.h"

#include <atomic>

// The device library's share of a context: its log module (0 until start-up
// sets it), the one handle slot and how many handles exist.
struct TqDvState {
  std::atomic<platform::HMODULE> logModule{0};
  TQDV_HANDLE slot = nullptr;
  int openCount = 0;
};

platform::ContextSlot<TqDvState>& TqDvSlot() noexcept;
