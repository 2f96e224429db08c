#pragma once

#include "device/tqdv.h"
#include "diag/messages.h"
#include "diag/status.h"
#include "platform/types.h"
#include "resources/outcome.h"
#include "resources/run_account.h"
#include "transport/scanner_claim.h"

#include <cstdint>
#include <memory>

namespace update {

// What a front end holds around a confirmed run while it writes: from the
// user's OK until the scanner has answered the run's last command, success or
// failure, and before any box at the end of the run waits for a person. Its
// destruction is the end of the writing; whatever it holds ends there.
class RunGuard {
public:
  virtual ~RunGuard() = default;
};

// The start and exit buttons and the window's Close item as a run leaves them.
enum class RunControls : std::uint8_t {
  Locked,   // all three off: the warning is up, then the run goes on
  Restored, // the warning was refused: all back on, the focus on start
  Ended,    // the run is over: Close and exit on (start stays off), the focus on exit
};

// The scanner a run updates: the connection (ended and opened anew at the
// same place at each restart), its records from before and after the update,
// and the locks that keep every other copy of the tool away from it, held from
// the first open to the end of the session, the restarts included.
struct RunDevice {
  TqDvConnection connection;
  tqcommio::SessionClaim claim;
  TQ_DV_INFO infoBefore{};
  TQ_DV_INFO infoAfter{};
};

// What became of one firmware in a run.
enum class FirmwareFate : std::uint8_t { NotNeeded, Written, NotWritten };

// The word scripts read for it: "not-needed", "written", "not-written".
constexpr const char* FateWord(FirmwareFate fate) noexcept {
  switch (fate) {
  case FirmwareFate::NotNeeded:
    return "not-needed";
  case FirmwareFate::Written:
    return "written";
  case FirmwareFate::NotWritten:
    break;
  }
  return "not-written";
}

// How a run ended: 0, the failing (filtered) status, TQDV_STS_WAIT_TIMEOUT or
// 0xFFFFFFFF, and what that means to the front end.
struct RunResult {
  std::uint32_t status = 0;
  tq::Outcome outcome = tq::Outcome::Failed;
  int image = 0; // with DamagedImage: the damaged image's number
  // After a restart the scanner that came back could not be asked who it is:
  // the run stopped there, and `fates` tell what became of each firmware.
  bool identityUnchecked = false;
  FirmwareFate fates[2] = {FirmwareFate::NotNeeded, FirmwareFate::NotNeeded};
};

// What the update procedure needs from whoever runs it: the answer to the
// warning, somewhere to show the run, and its error boxes. Called on the
// worker's thread.
class RunUser {
public:
  virtual ~RunUser() = default;

  // The warning before anything is sent (OK or Cancel, Cancel the default):
  // true for OK.
  virtual bool Confirm(const char* warning) = 0;
  virtual void SetControls(RunControls controls) = 0;
  // A run is under way: nothing may end the front end while it is.
  virtual void SetBusy(bool busy) = 0;
  // A phase of the run begins: the first is told right after the user's OK,
  // the read-back last.
  virtual void PhaseBegins(const tq::RunPhase& phase) = 0;
  // The status line says why the run stopped.
  virtual void SetStatus(const char* text) = 0;
  // The run went through: the scanner reports the carried versions.
  virtual void Succeeded() = 0;
  // Called at every step of the bar; must not wait for the front end (a
  // newer position may replace one not shown yet).
  virtual void SetProgress(unsigned pos) = 0;
  // An error box with the tool's caption.
  virtual void ShowError(const char* text) = 0;
  // A status's box (one that has a box).
  virtual void ShowStatusMessage(const StatusMessage& message) = 0;
  // The scanner's record read back after the update at devicePath, whichever
  // scanner answered there (its serial number tells).
  virtual void ScannerReadBack(const char* devicePath, const TQ_DV_INFO& info) = 0;
  // The versions read back after the update, under the two columns' new captions.
  virtual void ShowReadBack(const char* captionBefore, const char* captionAfter, const TQ_DV_INFO& info) = 0;
  // Called right after the user's OK; the run holds what it returns until
  // the writing has ended (see RunGuard). Nothing by default.
  virtual std::unique_ptr<RunGuard> GuardRun() { return nullptr; }
  // The first command of the write is about to go to the scanner (after the
  // user's OK). False when the write may not begin: its start could not be
  // put on record (the update history), so nothing is sent. True by default.
  virtual bool WriteBegins() { return true; }
  // A run that began writing has ended so; called while GuardRun's guard
  // still holds, so nothing it held back can end the program first.
  virtual void WriteEnded(const RunResult& result) { (void)result; }
  // The log module of the run's error-log lines.
  virtual platform::HMODULE LogModule() const = 0;
};

} // namespace update
