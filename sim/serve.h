#pragma once

#include "sim/options.h"

#include <optional>
#include <string>
#include <vector>

// The system's part of rv38-sim: serving until stopped, and the emulated USB
// bus where there is one.
namespace sim {

// Why an option asked for cannot be used here; nothing when all can.
std::optional<std::string> UnavailableOption(const Options& options, bool usb);

// Serves the scanner at its address until interrupted; the exit status.
int ServeUntilStopped(Options options);

// Runs the program against the scanner on an emulated USB bus; its exit status.
int RunOnUsb(Options options, const std::vector<std::string>& program);

} // namespace sim
