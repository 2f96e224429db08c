#pragma once

#include "resources/outcome.h"

#include <cstdint>
#include <optional>
#include <string>

// How a run of the console front end ended: what a script reads from the
// result event and the exit status, and what the last line tells a person.
namespace console {

using Outcome = tq::Outcome;

struct Ending {
  Outcome outcome = Outcome::Failed;
  std::optional<std::uint32_t> status; // the failing status, when one is known
  std::string logPath;                 // the error log, when this run wrote to it
};

// The reason word of the result event: "updated", "nothing-to-do", ...
const char* ReasonWord(Outcome outcome) noexcept;

// What the last line says of the outcome: "アップデートが完了しました", ...
const char* OutcomeText(Outcome outcome) noexcept;

// 0 updated or nothing to do; 1 failed or cancelled; 2 ended before the main
// dialog (second copy, sibling program, terms declined, bad command line).
int ExitStatusOf(Outcome outcome) noexcept;

// The ending as one line for a person, exit status and log path included.
std::string EndingLine(const Ending& ending);

} // namespace console
