#pragma once

#include "platform/types.h"

// Start-up and shut-down of the device library, once per run.

// Sets the device layer's log module; empties the handle slot when no handle
// is open.
void TqDv_Initialize(platform::HMODULE logModule) noexcept;

// Sets the log module back to 0, then closes a handle still left in the slot
// and empties the slot.
void TqDv_Terminate() noexcept;
