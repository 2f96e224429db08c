#pragma once

#include <cstdint>
#include <vector>

// What each system does with signals held until now (posix/ and win32/
// signal_hold.cpp).
namespace platform {

// What the parent sees of a process that the signal ends.
std::uint32_t ExitStatusOfSignal(int signal) noexcept;
// Ends the process as the signals ask, in this order; returns only when none
// of them ended it.
void EndAsAsked(const std::vector<int>& signals) noexcept;

} // namespace platform
