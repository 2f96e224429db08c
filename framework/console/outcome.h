#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a run of the console front end ended: what a script reads from the
// result event and the exit status, and what the last line tells a person.
namespace console {

enum class Outcome : std::uint8_t {
  Updated,        // the update ran and the versions read back are the targets
  NothingToDo,    // the scanner already carries the firmware
  Cancelled,      // the confirmation was refused: nothing was sent
  Failed,         // initialisation or the update failed
  NoScanner,      // no scanner attached
  ScannerInUse,   // another program holds the scanner
  WrongModel,     // a scanner of another model
  AlreadyRunning, // a second copy
  SiblingRunning, // a sibling program of the scanner family runs
  TermsDeclined,  // the terms of use were not accepted
  Usage,          // the command line was refused
};

struct Ending {
  Outcome outcome = Outcome::Failed;
  std::optional<std::uint32_t> status; // the failing status, when one is known
  std::string logPath;                 // the error log, when this run wrote to it
};

// The reason word of the result event: "updated", "nothing-to-do", ...
const char* ReasonWord(Outcome outcome) noexcept;

// 0 updated or nothing to do; 1 failed or cancelled; 2 ended before the main
// dialog (second copy, sibling program, terms declined, bad command line).
int ExitStatusOf(Outcome outcome) noexcept;

// The ending as one line for a person, exit status and log path included.
std::string EndingLine(const Ending& ending);

} // namespace console
