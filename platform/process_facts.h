#pragma once

#include <cstdint>
#include <string>

// What the system says about this process and where it runs.
namespace platform {

// The process's id.
std::uint32_t CurrentProcessId() noexcept;

// How far local time is ahead of UTC now, in minutes (-300 in New York in
// winter, 540 in Tokyo).
int UtcOffsetMinutes() noexcept;

// The system as one line: "Linux 6.1.0-28-amd64 x86_64", "Windows 10.0.19045".
std::string SystemDescription();

} // namespace platform
