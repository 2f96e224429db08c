#pragma once

#include <optional>
#include <string>

// The console tool's command line: GNU-style options (long ones may be
// shortened to any unique prefix; "--" ends them) beside the tool's own
// /Switch arguments, which start-up reads and which are left alone here, like
// every other argument that does not start with '-'.
struct CliCommand {
  enum class Action { Run, Help, Version, Refuse, List, History, Report };
  Action action = Action::Run;
  bool acceptTerms = false;
  bool yes = false;
  bool json = false;
  std::string error; // why the line is refused (Action::Refuse)
  // --vendor-id=HEX4 (four hex digits, checked here).
  std::optional<std::string> vendorId;
  // --device=PATH|SERIAL: the scanner to update when several are attached.
  std::optional<std::string> device;
  // --wait[=SECONDS]: wait for a scanner to be plugged in; no value, no limit.
  bool wait = false;
  std::optional<unsigned> waitSeconds;
  // --report[=FILE]: the support bundle, to FILE or under its default name.
  bool report = false;
  std::optional<std::string> reportFile;
};

// Longest --wait: about seven weeks, so that the milliseconds fit 32 bits.
inline constexpr unsigned kMaxWaitSeconds = 4'000'000;

// An option not known, or a bad value, refuses the line, and so does --report
// beside an option of an update, --list or --history; else help, else
// version, else the list, else the history, else the report win over a run. Options that take
// a value take it as "--name=VALUE" or, for those that need one, as the next
// argument. argv[argc] is null, as main's is.
CliCommand ParseCliCommand(int argc, const char* const* argv);
