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
};

const OutcomeRow& RowOf(Outcome outcome) noexcept {
  for (const OutcomeRow& row : kOutcomes) {
    if (row.outcome == outcome) {
      return row;
    }
  }
  return kOutcomes[3]; // failed
}

} // namespace

const char* ReasonWord(Outcome outcome) noexcept {
  return tq::OutcomeWord(outcome);
}

const char* OutcomeText(Outcome outcome) noexcept {
  return RowOf(outcome).said;
}

int ExitStatusOf(Outcome outcome) noexcept {
  return RowOf(outcome).exitStatus;
}

std::string EndingLine(const Ending& ending) {
  const OutcomeRow& row = RowOf(ending.outcome);
  std::string line = std::string(texts::console::kResultStart) + row.said + texts::console::kResultOpen;
  if (ending.status) {
    char status[32];
    std::snprintf(status, sizeof status, texts::console::kResultStatus,
                  static_cast<unsigned>(*ending.status));
    line += status;
  }
  line += texts::console::kResultExitStatus + std::to_string(row.exitStatus) + texts::console::kResultClose;
  if (!ending.logPath.empty()) {
    line += texts::console::kResultLog + ending.logPath;
  }
  return line;
}

} // namespace console
