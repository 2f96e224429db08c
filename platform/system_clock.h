#pragma once

#include "platform/clock.h"

namespace platform {

// The operating system's clock, which serves unless a test installed another;
// each backend defines it.
Clock& SystemClock() noexcept;

} // namespace platform
