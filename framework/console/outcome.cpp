/*
 * Gives each outcome its exit status and its words from one table, and puts a whole ending into a
 * line for a person. RowOf finds the row that OutcomeText, ExitStatusOf and EndingLine read. Where
 * an Ending carries a signal, the signal's exit status takes the place of the table's.
 */
#include "framework/console/outcome.h"

#include "resources/texts.h"

#include <cstdio>

namespace console {

namespace {

struct OutcomeRow {
  Outcome outcome;
  int exitStatus;
  const char* said; // what the last line says
};

// Rows are found by their outcome, not by position, except that RowOf falls back on the row at
// index 3, which must stay Failed.
constexpr OutcomeRow kOutcomes[] = {
    {Outcome::Updated, 0, texts::console::kResultUpdated},
    {Outcome::NothingToDo, 0, texts::console::kResultNothingToDo},
    {Outcome::Cancelled, 1, texts::console::kResultCancelled},
    {Outcome::Failed, 1, texts::console::kResultFailed},
    {Outcome::NoScanner, 1, texts::console::kResultNoScanner},
    {Outcome::ScannerInUse, 1, texts::console::kResultScannerInUse},
    {Outcome::WrongModel, 1, texts::console::kResultWrongModel},
    {Outcome::AlreadyRunning, 2, texts::console::kResultAlreadyRunning},
    {Outcome::SiblingRunning, 2, texts::console::kResultSiblingRunning},
    {Outcome::TermsDeclined, 2, texts::console::kResultTermsDeclined},
    {Outcome::Usage, 2, texts::console::kResultUsage},
    {Outcome::OtherScanner, 1, texts::console::kResultOtherScanner},
    {Outcome::Listed, 0, texts::console::kResultListed},
    {Outcome::BadSetting, 2, texts::console::kResultBadSetting},
    {Outcome::DamagedImage, 1, texts::console::kResultDamagedImage},
    {Outcome::Ambiguous, 2, texts::console::kResultSeveralScanners},
    {Outcome::Unrecorded, 1, texts::console::kResultUnrecorded},
    {Outcome::RuntimeFolder, 2, texts::console::kResultRuntimeFolder},
    {Outcome::Signalled, 1, texts::console::kResultSignalled},
};

const OutcomeRow& RowOf(Outcome outcome) noexcept {
  for (const OutcomeRow& row : kOutcomes) {
    if (row.outcome == outcome) {
      return row;
    }
  }
  // An outcome without a row is told as failed, with exit status 1. A row inserted above Failed
  // would shift this index to another outcome.
  return kOutcomes[3]; // failed
}

// Small statuses in decimal, a Windows status such as 0xC000013A in hex.
std::string ExitStatusText(std::uint32_t status) {
  // 130 gives "130", while 256 gives "0x00000100".
  if (status <= 255) {
    return std::to_string(status);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
  return hex;
}

} // namespace

// The word does not come from the table above, so a change to a row leaves it as it was.
const char* ReasonWord(Outcome outcome) noexcept {
  return tq::OutcomeWord(outcome);
}

const char* OutcomeText(Outcome outcome) noexcept {
  return RowOf(outcome).said;
}

int ExitStatusOf(Outcome outcome) noexcept {
  return RowOf(outcome).exitStatus;
}

// With a signal whose status is 130 and the outcome Cancelled, this gives 130 and not 1.
std::uint32_t ExitStatusOf(const Ending& ending) noexcept {
  return ending.signal ? ending.signal->exitStatus : static_cast<std::uint32_t>(ExitStatusOf(ending.outcome));
}

std::string EndingLine(const Ending& ending) {
  const OutcomeRow& row = RowOf(ending.outcome);
  std::string line = std::string(texts::console::kResultStart) + row.said + texts::console::kResultOpen;
  if (ending.status) {
    char status[32];
    // The text resource is the format itself: it must take exactly one unsigned value, and a
    // result beyond 31 bytes is cut.
    std::snprintf(status, sizeof status, texts::console::kResultStatus,
                  static_cast<unsigned>(*ending.status));
    line += status;
  }
  if (ending.signal) {
    line += ending.signal->said + texts::console::kResultSeparator;
  }
  // This is the status the program itself ends with; the one added further up is the failing
  // status that the run met.
  line +=
      texts::console::kResultExitStatus + ExitStatusText(ExitStatusOf(ending)) + texts::console::kResultClose;
  if (!ending.logPath.empty()) {
    line += texts::console::kResultLog + ending.logPath;
  }
  return line;
}

} // namespace console
