#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 of a byte string, for the carried images' digests. Small and
// portable: the Windows build has no crypto library to lean on.
namespace update {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes) noexcept;

// 64 lower-case hex digits, as CMake's file(SHA256) writes them.
std::string Sha256Hex(std::string_view bytes);

} // namespace update
