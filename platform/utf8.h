#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 one code point at a time, for texts that may hold any byte.
namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at text[i] and moves i past it. An invalid or
// overlong sequence, or a surrogate, gives U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) noexcept;

// Appends the code point's UTF-8 bytes.
void EncodeUtf8(char32_t cp, std::string& out);

} // namespace platform
