#pragma once

#include "platform/types.h"

#include <functional>
#include <optional>
#include <string>

// The scanner the console tool updates when several are attached
// (--device=PATH|SERIAL), and the wait for one to be plugged in (--wait).

// Whether --device names a path (it carries "vid_xxxx&pid_yyyy"), else a
// serial number.
bool NamesDevicePath(const std::string& asked);

// The path of the scanner asked for: a device path present now with the
// vendor id in effect, or the usable scanner with that serial number (every
// scanner of the vendor id is asked for its information; nothing is
// written). Nothing when there is no such scanner.
std::optional<std::string> ChooseDevice(const std::string& asked);

// How --wait waits and tells.
struct WaitPlan {
  std::optional<unsigned> seconds;   // nothing: no limit
  std::optional<std::string> device; // --device, when given
  // Returns after at most the milliseconds, earlier when a device arrived.
  std::function<void(platform::DWORD)> wait;
  // A line for the person at the terminal.
  std::function<void(const std::string&)> say;
};

// Looks again every second (or at once on an arrival) until a device of the
// vendor id in effect is attached (with --device=PATH, that one) or the
// limit has passed; says once that it waits, and how it ended. Nothing is
// said when one is there from the start. True when one is there.
bool WaitForScanner(const WaitPlan& plan);
