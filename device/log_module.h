#pragma once

#include "platform/types.h"

// The device layer's log module: every status line and history line of the
// device library is written under it. 0 until start-up sets it.
platform::HMODULE TqDv_LogModule() noexcept;
void TqDv_SetLogModule(platform::HMODULE module) noexcept;
