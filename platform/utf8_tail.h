#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Bytes at the end of text that begin a UTF-8 sequence still missing its
// rest, so a writer that converts as it goes can hold them back until the
// rest arrives. Bytes that can never complete a sequence are not held.
constexpr std::size_t Utf8IncompleteTail(std::string_view text) noexcept {
  const std::size_t look = text.size() < 3 ? text.size() : 3;
  for (std::size_t back = 1; back <= look; ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) { // a lead byte or ASCII
      const std::size_t length = byte >= 0xF8   ? 1
                                 : byte >= 0xF0 ? 4
                                 : byte >= 0xE0 ? 3
                                 : byte >= 0xC0 ? 2
                                                : 1;
      return length > back ? back : 0;
    }
  }
  return 0;
}

} // namespace platform
