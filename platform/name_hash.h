#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// FNV-1a, 64 bits: stable across builds, runs and programs (unlike
// std::hash), which must all derive the same object or pipe name from the
// same text.
constexpr std::uint64_t NameHash(std::string_view text) noexcept {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const char c : text) {
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  return h;
}

} // namespace platform
