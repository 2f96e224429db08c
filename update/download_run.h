#pragma once

#include "device/tqdv.h"
#include "diag/status.h"
#include "platform/types.h"
#include "update/fd_command.h"
#include "update/image_check.h"
#include "update/images.h"
#include "update/run_user.h"
#include "update/writing_user.h"

#include <cstdint>
#include <optional>
#include <string>

namespace update {

// What differs between the two firmwares in a run.
struct FirmwareStep {
  int firmware;             // 1 or 2
  platform::DWORD quietMs;  // restart wait
  const char* failed;       // status line when this firmware was not updated
  const char* notBack;      // error box when the scanner was not seen again
  const char* verifyFailed; // error box when the read-back differs from the target
  // What became of this firmware, said when another scanner turned up.
  const char* written;
  const char* notWritten;
  const char* notNeeded;
};

// The run's result when another scanner answered after a restart.
inline constexpr std::uint32_t kOtherScannerResult = 0xFFFFFFFE;
// The run's result when a carried image was found damaged before its PD.
inline constexpr std::uint32_t kDamagedImageResult = 0xFFFFFFFD;
// The run's result when the start of the write could not be put on record:
// nothing was sent.
inline constexpr std::uint32_t kUnrecordedResult = 0xFFFFFFFC;

// One run of the update procedure, on the worker thread: the confirmation,
// each outdated image with its restart wait, the read-back and the end of the
// run, shown to its user.
class DownloadRun {
public:
  // `check` tells whether an image may be sent; tests of how lines go out
  // give one that lets their small images through.
  DownloadRun(RunUser& user, RunDevice& device, ImageCheck check = CheckCarriedImage) noexcept
      : user_(user), device_(device), check_(check) {}
  DownloadRun(const DownloadRun&) = delete;
  DownloadRun& operator=(const DownloadRun&) = delete;

  RunResult Run();

private:
  // Locks the controls and asks; false when the user refused (controls
  // given back).
  bool Confirm();
  // Whether the run sends this firmware: its image is carried and the
  // scanner's version, as read when the dialog opened, differs.
  bool Sends(const FirmwareStep& step) const;
  // The next phase begins: told to the user, numbered within the run.
  void BeginPhase(tq::PhaseKind kind, int firmware);
  // Sends image and waits for the restart when it is needed; a result ends
  // the run, nothing goes on with the next step.
  std::optional<std::uint32_t> UpdateFirmware(const FirmwareStep& step);
  // Whether the image this step sends is whole; else the run's result, told
  // to the user and the log. Nothing has gone to the scanner for it then.
  std::optional<std::uint32_t> CheckImage(const FirmwareImage& image, const FirmwareStep& step);
  // PD, the lines, DD: 0 or the failing filtered status.
  TqStatus SendImage(const FirmwareImage& image, const FirmwareStep& step);
  // One command through the exchange, its status filtered and shown: 0 when
  // the run may go on, else the filtered status.
  TqStatus Exchange(const char* command, std::size_t length);
  // After a restart, before anything else is sent: the reconnected scanner's
  // model and serial number against those read when the dialog opened. A
  // result ends the run; nothing was sent to another scanner then.
  std::optional<std::uint32_t> CheckIdentity(const FirmwareStep& step);
  // What became of a firmware (not needed, written, not written): the
  // user's words, or the log's.
  const char* FirmwareState(const FirmwareStep& step, bool forLog) const;
  FirmwareFate Fate(const FirmwareStep& step) const;
  // What became of the firmwares, for the user and the log.
  std::string FirmwareStates() const;
  std::string FirmwareStatesForLog() const;
  std::uint32_t ReadBackAndVerify();
  RunResult End(std::uint32_t result);
  // Shows the status's box (when it has one); true when it is a failure.
  bool ShowIfFailure(TqStatus status);

  // Every box of the run goes through it, so none waits for a person while
  // the front end's guard is held.
  WritingUser user_;
  RunDevice& device_;
  const ImageCheck check_;
  // The image found damaged (1 or 2), 0 when none was.
  int damagedImage_ = 0;
  // A restart's scanner that could not be asked who it is stopped the run.
  bool identityUnchecked_ = false;
  // Where the scanner being updated is attached: each restart wait reopens
  // only this path, so no other scanner is ever written.
  char devicePath_[kTqDvDevicePathSize] = {};
  CommandBuffer command_{};
  CommandBuffer response_{};
  // Each firmware's image went in (its DD was answered), by firmware 1 and 2.
  bool written_[2] = {false, false};
  // The phases told so far, and how many the run has.
  int phase_ = 0;
  int phases_ = 0;
};

} // namespace update
