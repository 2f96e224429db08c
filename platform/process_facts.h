#pragma once

#include <cstdint>

// What the system says about this process and where it runs.
namespace platform {

// The process's id.
std::uint32_t CurrentProcessId() noexcept;

// How far local time is ahead of UTC now, in minutes (-300 in New York in
// winter, 540 in Tokyo).
int UtcOffsetMinutes() noexcept;

} // namespace platform
