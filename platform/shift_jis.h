#pragma once

#include <string>
#include <string_view>

namespace platform {

// Shift-JIS (code page 932) text as UTF-8 for display. A byte sequence that
// is not valid Shift-JIS becomes U+FFFD and the conversion goes on.
std::string ShiftJisToUtf8(std::string_view text);

} // namespace platform
