#pragma once

#include "sim/options.h"

#include <optional>
#include <string>
#include <vector>

// The system's part of rv38-sim: serving until stopped, and the emulated USB
// bus where there is one.
namespace sim {

// The start of --help: usage and how the scanner is reached here.
const char* AddressHelp();

// Why an option asked for cannot be used here; nothing when all can.
std::optional<std::string> UnavailableOption(const Options& options, bool usb);

// Makes ready to see a request to stop (Ctrl-C, SIGTERM...), before any
// thread starts; false, with a message, when it cannot.
bool WatchForStop(std::string* error);
// Tells whoever waits that the scanner can be reached (Linux: --ready-fd).
void TellReady(const Options& options);
// Waits for a request to stop; its name ("SIGINT", "Ctrl-C").
std::string WaitForStop();

// Runs the program against the scanner on an emulated USB bus; its exit status.
int RunOnUsb(Options options, const std::vector<std::string>& program);

} // namespace sim
