#pragma once

#include "resources/texts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// What a session tells its front end as values, beside what its dialog shows:
// the phases of an update run, the scanner as it was read, and what the
// status line means. The update procedure and the main dialog give them;
// front ends with words of their own (the console) tell them their own way.
namespace tq {

// Each firmware the run writes is sent (Download), then the scanner restarts
// and is reconnected (Restart); last the versions are read back.
enum class PhaseKind : std::uint8_t { Download, Restart, ReadBack };

struct RunPhase {
  PhaseKind kind = PhaseKind::Download;
  int firmware = 0; // 1 or 2; 0 for the read-back
  int step = 0;     // 1 to steps
  int steps = 0;    // the run's phases, the read-back included

  friend bool operator==(const RunPhase&, const RunPhase&) = default;
};

// The word scripts read for a phase: "download", "restart", "read-back".
constexpr const char* PhaseWord(PhaseKind kind) noexcept {
  switch (kind) {
  case PhaseKind::Download:
    return "download";
  case PhaseKind::Restart:
    return "restart";
  case PhaseKind::ReadBack:
    return "read-back";
  }
  return "download";
}

// The main dialog's status line for a phase; nullptr for the read-back,
// which leaves the line as it is.
constexpr const char* PhaseStatusText(const RunPhase& phase) noexcept {
  const bool first = phase.firmware == 1;
  switch (phase.kind) {
  case PhaseKind::Download:
    return first ? texts::run::kFirmware1Downloading : texts::run::kFirmware2Downloading;
  case PhaseKind::Restart:
    return first ? texts::run::kFirmware1Restarting : texts::run::kFirmware2Restarting;
  case PhaseKind::ReadBack:
    break;
  }
  return nullptr;
}

// What the status line says, beyond its text: the lines whose dialog wording
// speaks of the dialog's buttons are told by what happened.
enum class StatusMeaning : std::uint8_t {
  Plain,       // its text says it
  Ready,       // an update can be started
  NothingToDo, // the scanner carries the firmware already
  Updated,     // the run went through
};

struct StatusLine {
  StatusMeaning meaning = StatusMeaning::Plain;
  std::string text; // as the dialog shows it
};

// A scanner as the tool found it. Texts from the scanner are its fields up to
// their first NUL, trailing blanks kept, bytes as they came.
struct ScannerAnswers {
  std::string model, serial, fw1Version, fw1Sum, fw2Version, fw2Sum;
};

struct ScannerFacts {
  std::string path;
  std::string vendor, product;           // four lower-case hex digits
  std::optional<ScannerAnswers> answers; // once it gave its device information
};

// When a run's scanner was read: as the session opened it, or after the
// update (whichever scanner answered at its port).
enum class ScannerMoment : std::uint8_t { Before, After };

constexpr const char* MomentWord(ScannerMoment moment) noexcept {
  return moment == ScannerMoment::Before ? "before" : "after";
}

struct ScannerRead {
  ScannerMoment moment = ScannerMoment::Before;
  ScannerFacts facts;
};

// The scanner's newest write, as the update history keeps it by its serial
// number, did not end well (interrupted, or failed once writing had begun):
// told before an update is offered.
struct EarlierWrite {
  std::string serial;
  std::string time;    // when that write began, as the history has it
  std::string outcome; // the history's outcome word: "interrupted", "failed", ...
  std::string text;    // what the dialog says of it
};

using News = std::variant<StatusLine, RunPhase, ScannerRead, EarlierWrite>;

} // namespace tq
