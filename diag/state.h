#pragma once

#include "diag/status.h"
#include "platform/context_slot.h"

// The diagnostics' share of a context: the status-name buffer.
struct DiagState {
  char statusName[kStatusNameSize] = {};
};

platform::ContextSlot<DiagState>& DiagSlot() noexcept;
