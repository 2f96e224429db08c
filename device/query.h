#pragma once

#include "device/tqdv.h"

#include <cstdint>

// The library's own inquiries: formats the command (at most 511 characters)
// into the channel's copy, exchanges it and leaves the response in the
// channel's response buffer. The caller has checked the handle and reports.
TqStatus TqCd_Query(TQDV_HANDLE handle, std::int32_t responseTimeoutMs, const char* format, ...) noexcept
    TQ_PRINTF_FORMAT(3, 4);
