#pragma once

#include <string>

// The console tool's command line: GNU-style options (long ones may be
// shortened to any unique prefix; "--" ends them) beside the tool's own
// /Switch arguments, which start-up reads and which are left alone here, like
// every other argument that does not start with '-'.
struct CliCommand {
  enum class Action { Run, Help, Version, History, Refuse };
  Action action = Action::Run;
  bool acceptTerms = false;
  bool yes = false;
  bool json = false;
  std::string error; // why the line is refused (Action::Refuse)
};

// An option not known refuses the line; else help, else version, else the
// history win over a run.
CliCommand ParseCliCommand(int argc, const char* const* argv);
