#pragma once

#include "resources/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// How a run of the console front end ended: what a script reads from the
// result event and the exit status, and what the last line tells a person.
namespace console {

using Outcome = tq::Outcome;

// A signal that asked the program to end during the run: it ends the program
// once the ending has been told.
struct EndingSignal {
  std::string name;            // "SIGINT", for scripts
  std::string said;            // "Ctrl+C で終了", for a person
  std::uint32_t exitStatus{0}; // what the parent sees: 130 for SIGINT on POSIX
};

struct Ending {
  Outcome outcome = Outcome::Failed;
  std::optional<std::uint32_t> status; // the failing status, when one is known
  std::string logPath;                 // the error log, when this run wrote to it
  // More of what is known, for scripts: string members of the result event
  // in this order (name, value), such as why no scanner could be used.
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<EndingSignal> signal; // the signal that ends the program afterwards
  std::string logProblem;             // why the error log (/ErrLog) could not be written
  // What to do next when the run failed after it began writing (the scanner
  // may be half-written): the last line says it, with the log's path.
  std::string nextStep;
  std::optional<int> image; // with DamagedImage: the damaged image's number
};

// The reason word of the result event: "updated", "nothing-to-do", ...
const char* ReasonWord(Outcome outcome) noexcept;

// What the last line says of the outcome: "アップデートが完了しました", ...
const char* OutcomeText(Outcome outcome) noexcept;

// 0 updated or nothing to do; 1 failed or cancelled; 2 ended before the main
// dialog (second copy, sibling program, terms declined, bad command line).
int ExitStatusOf(Outcome outcome) noexcept;
// The same for a whole ending: the signal's status when one ends the program.
std::uint32_t ExitStatusOf(const Ending& ending) noexcept;

// The ending as one line for a person, exit status and log path included.
std::string EndingLine(const Ending& ending);

} // namespace console
