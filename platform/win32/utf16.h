#pragma once

#include <string>
#include <string_view>

// UTF-8, our texts' encoding, to and from UTF-16, the system's (Windows only).
// Ill-formed input gives U+FFFD; an empty result when the system refuses.
namespace platform {

std::wstring Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::wstring_view utf16);

} // namespace platform
