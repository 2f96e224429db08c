#pragma once

#include "platform/types.h"

#include <functional>
#include <optional>
#include <string>

// The wait for a scanner to be plugged in (--wait), for any scanner or the
// one --device asks for; the choice itself is ChooseScanner's
// (app/scanner_choice.h).

// Whether --device names a path (it carries "vid_xxxx&pid_yyyy"), else a
// port or a serial number.
bool NamesDevicePath(const std::string& asked);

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
// vendor id in effect is attached (with --device, the one at that path or
// port, or a usable scanner with that serial number: each device that arrives
// is asked for its information once, nothing is written) or the limit has
// passed; says once that it waits, and how it ended. Nothing is said when one
// is there from the start. True when one is there.
bool WaitForScanner(const WaitPlan& plan);
