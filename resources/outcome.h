#pragma once

#include <cstdint>
#include <string_view>

// How a session of the tool ended. The update procedure gives the endings of
// a run, start-up and the main dialog's initialisation the others; front ends
// turn it into their exit status, result event or last line.
namespace tq {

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
  OtherScanner,   // after a restart another scanner answered at the port: the run stopped
  Listed,         // the console tool listed the scanners (--list)
  BadSetting,     // a setting was refused (a malformed vendor id in a settings file)
  DamagedImage,   // a carried firmware image is damaged: none of it was sent
  Ambiguous,      // several scanners attached and none chosen: nothing was sent
  Unrecorded,     // the start of the write could not be put in the update history: nothing was sent
  RuntimeFolder,  // the runtime folder cannot be used, so no copy could be kept off the scanner
  Signalled,      // a signal ended the session outside the writing: nothing was sent
};

// The last outcome, for walking them all.
inline constexpr Outcome kLastOutcome = Outcome::Signalled;

// The word scripts read for an outcome: "updated", "nothing-to-do", ...
constexpr const char* OutcomeWord(Outcome outcome) noexcept {
  switch (outcome) {
  case Outcome::Updated:
    return "updated";
  case Outcome::NothingToDo:
    return "nothing-to-do";
  case Outcome::Cancelled:
    return "cancelled";
  case Outcome::Failed:
    return "failed";
  case Outcome::NoScanner:
    return "no-scanner";
  case Outcome::ScannerInUse:
    return "scanner-in-use";
  case Outcome::WrongModel:
    return "wrong-model";
  case Outcome::AlreadyRunning:
    return "already-running";
  case Outcome::SiblingRunning:
    return "sibling-running";
  case Outcome::TermsDeclined:
    return "terms-declined";
  case Outcome::Usage:
    return "usage";
  case Outcome::OtherScanner:
    return "other-scanner";
  case Outcome::Listed:
    return "listed";
  case Outcome::BadSetting:
    return "bad-setting";
  case Outcome::DamagedImage:
    return "damaged-image";
  case Outcome::Ambiguous:
    return "several-scanners";
  case Outcome::Unrecorded:
    return "history-unwritable";
  case Outcome::RuntimeFolder:
    return "runtime-folder";
  case Outcome::Signalled:
    return "signal";
  }
  return "failed";
}

// The outcome a word stands for; Failed for a word that stands for none.
constexpr Outcome OutcomeOfWord(std::string_view word) noexcept {
  for (auto o = static_cast<std::uint8_t>(Outcome::Updated); o <= static_cast<std::uint8_t>(kLastOutcome);
       ++o) {
    if (word == OutcomeWord(static_cast<Outcome>(o))) {
      return static_cast<Outcome>(o);
    }
  }
  return Outcome::Failed;
}

} // namespace tq
