#include "update/download_run.h"

#include "diag/errlog.h"
#include "diag/messages.h"
#include "resources/texts.h"
#include "update/restart_wait.h"
#include "update/targets.h"

#include <cstring>

namespace update {

namespace {

constexpr FirmwareStep kSteps[] = {
    {1, kFirmware1QuietMs, texts::run::kFirmware1Failed, texts::run::kFirmware1NotBack,
     texts::run::kFirmware1VerifyFailed, texts::run::kFirmware1Written, texts::run::kFirmware1NotWritten,
     texts::run::kFirmware1NotNeeded},
    {2, kFirmware2QuietMs, texts::run::kFirmware2Failed, texts::run::kFirmware2NotBack,
     texts::run::kFirmware2VerifyFailed, texts::run::kFirmware2Written, texts::run::kFirmware2NotWritten,
     texts::run::kFirmware2NotNeeded},
};

// Each firmware sent is a download and a restart.
constexpr int kPhasesPerFirmware = 2;

bool SameSerialNumber(const TQ_DV_INFO& before, const TQ_DV_INFO& after) {
  return std::strncmp(before.szSerialNo, after.szSerialNo, sizeof before.szSerialNo) == 0;
}

bool SameModel(const TQ_DV_INFO& before, const TQ_DV_INFO& after) {
  return std::strncmp(before.szModelName, after.szModelName, sizeof before.szModelName) == 0;
}

constexpr std::uint32_t kNotAtTarget = 0xFFFFFFFF;
// The first row holds what the carried images bring.
constexpr std::size_t kCarriedRow = 0;

} // namespace

RunResult DownloadRun::Run() {
  // A damaged image is refused before the warning: no run starts that could
  // erase a firmware and have nothing whole to put in its place.
  for (const FirmwareStep& step : kSteps) {
    if (Sends(step)) {
      if (const std::optional<std::uint32_t> damaged = CheckImage(FindFirmwareImage(step.firmware), step)) {
        return End(*damaged);
      }
    }
  }
  if (!Confirm()) {
    return {0, tq::Outcome::Cancelled};
  }
  // Held until the scanner has answered the run's last command.
  user_.BeginWriting();
  user_.SetBusy(true);
  // Without a path (no connection) every reopen fails and the wait times out.
  if (device_.connection.open()) {
    TqDv_GetDevicePath(device_.connection, devicePath_, sizeof devicePath_);
    // Shared with the connection's: the scanner stays locked while it is
    // away restarting, whoever opened it.
    device_.claim.HoldPort(devicePath_);
  }
  // The start is on record before the first command goes out, so that a
  // scanner left half-written can always be told; without it nothing is sent.
  if (!user_.WriteBegins()) {
    ErrLog_Printf(user_.LogModule(),
                  "DownloadThread - the start of the write could not be recorded, nothing sent");
    user_.SetStatus(texts::run::kUnrecordedStatus);
    user_.ShowError(texts::run::kUnrecorded);
    return End(kUnrecordedResult);
  }
  phases_ = 1; // the read-back
  for (const FirmwareStep& step : kSteps) {
    phases_ += Sends(step) ? kPhasesPerFirmware : 0;
  }
  for (const FirmwareStep& step : kSteps) {
    if (const std::optional<std::uint32_t> result = UpdateFirmware(step)) {
      return End(*result);
    }
  }
  return End(ReadBackAndVerify());
}

bool DownloadRun::Confirm() {
  user_.SetControls(RunControls::Locked);
  if (user_.Confirm(texts::run::kWarning)) {
    return true;
  }
  user_.SetControls(RunControls::Restored);
  return false;
}

bool DownloadRun::Sends(const FirmwareStep& step) const {
  return FindFirmwareImage(step.firmware).present() && FirmwareNeedsUpdate(device_.infoBefore, step.firmware);
}

void DownloadRun::BeginPhase(tq::PhaseKind kind, int firmware) {
  user_.PhaseBegins({kind, firmware, ++phase_, phases_});
}

std::optional<std::uint32_t> DownloadRun::UpdateFirmware(const FirmwareStep& step) {
  if (!Sends(step)) {
    return std::nullopt;
  }
  const FirmwareImage image = FindFirmwareImage(step.firmware);
  // Checked again right before its PD: the first command erases the
  // firmware, so only a whole image may follow it.
  if (const std::optional<std::uint32_t> damaged = CheckImage(image, step)) {
    return damaged;
  }
  BeginPhase(tq::PhaseKind::Download, step.firmware);
  user_.SetProgress(0);
  const TqStatus sent = SendImage(image, step);
  if (IsFailure(GetStatusCategory(sent))) {
    user_.SetStatus(step.failed);
    return sent;
  }
  written_[step.firmware - 1] = true;

  BeginPhase(tq::PhaseKind::Restart, step.firmware);
  user_.SetProgress(0);
  // The scanner is going away: its connection ends (a failed close is
  // nothing to act on) and a new one is opened at the same place.
  device_.connection = TqDvConnection();
  // Whatever an attempt returns, the scanner is not back yet; its status is
  // neither shown nor logged.
  const bool back = WaitForRestart(
      step.quietMs, [this] { return TqDv_OpenSingleAt(device_.connection, devicePath_) == TQDV_STS_SUCCESS; },
      [this](unsigned pos) { user_.SetProgress(pos); });
  if (!back) {
    user_.ShowError(step.notBack);
    user_.SetStatus(step.failed);
    return TQDV_STS_WAIT_TIMEOUT;
  }
  user_.SetProgress(100);
  return CheckIdentity(step);
}

std::optional<std::uint32_t> DownloadRun::CheckIdentity(const FirmwareStep& step) {
  // The record of the reconnected handle: the read-back after the last
  // restart is this same record.
  TQ_DV_INFO found{};
  const TqStatus status = FilterResponseStatus(TqDv_GetInfo(device_.connection, &found));
  if (IsFailure(GetStatusCategory(status))) {
    // Who came back is unknown: nothing more is sent, and what became of each
    // firmware is said, not a read-back that was never made.
    identityUnchecked_ = true;
    ErrLog_Printf(user_.LogModule(),
                  "DownloadThread - TqDv_GetInfo after the restart of firmware %d:0x%08x (%s), at %s",
                  step.firmware, status, FirmwareStatesForLog().c_str(), devicePath_);
    ShowIfFailure(status);
    user_.SetStatus(texts::run::kIdentityUncheckedStatus);
    user_.ShowError(texts::Fill(texts::run::kIdentityUnchecked,
                                {texts::image::kNumber[step.firmware - 1], FirmwareStates()})
                        .c_str());
    return status;
  }
  if (SameModel(device_.infoBefore, found) && SameSerialNumber(device_.infoBefore, found)) {
    return std::nullopt;
  }
  // Another scanner came back at the port: not one more byte goes to it.
  device_.infoAfter = found;
  const std::string model = PrintableField(found.szModelName, sizeof found.szModelName);
  const std::string serial = PrintableField(found.szSerialNo, sizeof found.szSerialNo);
  const std::string first =
      PrintableField(device_.infoBefore.szSerialNo, sizeof device_.infoBefore.szSerialNo);
  // One line; the path last, as a long one is cut at the line's end.
  ErrLog_Printf(user_.LogModule(),
                "DownloadThread - other scanner after the restart of firmware %d (%s): model %s serial %s, "
                "expected %s %s, at %s",
                step.firmware, FirmwareStatesForLog().c_str(), model.c_str(), serial.c_str(),
                PrintableField(device_.infoBefore.szModelName, sizeof device_.infoBefore.szModelName).c_str(),
                first.c_str(), devicePath_);
  user_.SetStatus(texts::run::kOtherScannerStatus);
  user_.ShowError(
      texts::Fill(texts::run::kOtherScanner, {devicePath_, model, serial, first, FirmwareStates()}).c_str());
  return kOtherScannerResult;
}

FirmwareFate DownloadRun::Fate(const FirmwareStep& step) const {
  if (!Sends(step)) {
    return FirmwareFate::NotNeeded;
  }
  return written_[step.firmware - 1] ? FirmwareFate::Written : FirmwareFate::NotWritten;
}

const char* DownloadRun::FirmwareState(const FirmwareStep& step, bool forLog) const {
  if (!Sends(step)) {
    return forLog ? "not needed" : step.notNeeded;
  }
  if (written_[step.firmware - 1]) {
    return forLog ? "written" : step.written;
  }
  return forLog ? "not written" : step.notWritten;
}

std::string DownloadRun::FirmwareStates() const {
  std::string states;
  for (const FirmwareStep& step : kSteps) {
    states += FirmwareState(step, false);
  }
  return states;
}

std::string DownloadRun::FirmwareStatesForLog() const {
  std::string states;
  for (const FirmwareStep& step : kSteps) {
    states += (states.empty() ? "firmware " : ", firmware ") + std::to_string(step.firmware) + " " +
              FirmwareState(step, true);
  }
  return states;
}

std::optional<std::uint32_t> DownloadRun::CheckImage(const FirmwareImage& image, const FirmwareStep& step) {
  const ImageVerdict verdict = check_(step.firmware, image.text());
  if (verdict.whole()) {
    return std::nullopt;
  }
  damagedImage_ = step.firmware;
  ErrLog_Printf(user_.LogModule(), "DownloadThread - firmware %d image damaged (%s), nothing of it sent",
                step.firmware, DescribeVerdict(verdict).c_str());
  user_.SetStatus(texts::image::kDamagedLine);
  user_.ShowError(DamagedImageText(step.firmware).c_str());
  return kDamagedImageResult;
}

TqStatus DownloadRun::SendImage(const FirmwareImage& image, const FirmwareStep& step) {
  // A line that does not fit the command buffer would go out cut short and
  // leave the scanner with a broken image, so the image is refused as a whole
  // before its PD: the general error box with the parameter status, a log
  // line naming the line, and the firmware's failure text from the caller.
  if (const std::optional<OverlongLine> overlong = FindOverlongLine(image.text())) {
    const TqStatus status = TQDV_STS_PARAM_ERR;
    user_.ShowStatusMessage(DescribeStatus(status));
    ErrLog_Printf(user_.LogModule(), "DownloadThread - FD(Line:%d) too long (%zu > %zu):0x%08x",
                  overlong->number, overlong->length, kMaxLineLength, status);
    return status;
  }

  std::size_t length = BuildPdCommand(step.firmware, command_);
  if (const TqStatus status = Exchange(command_.data(), length); status != 0) {
    ErrLog_Printf(user_.LogModule(), "DownloadThread - TqCd_CmdAckRes[PD]:0x%08x", status);
    return status;
  }

  // One command per line, strictly in turn; the bar follows every line. A
  // position the bar already shows is not handed over again.
  ImageLines lines(image.text());
  unsigned shown = 0; // the caller set the bar to 0
  while (const std::optional<std::string_view> line = lines.Next()) {
    length = BuildFdCommand(*line, command_);
    if (const TqStatus status = Exchange(command_.data(), length); status != 0) {
      ErrLog_Printf(user_.LogModule(), "DownloadThread - TqCd_CmdAckRes[FD](Line:%d):0x%08x", lines.number(),
                    status);
      return status;
    }
    if (const unsigned pos = LineProgress(lines.offset(), image.size); pos != shown) {
      user_.SetProgress(pos);
      shown = pos;
    }
  }

  static constexpr char kDd[] = "DD";
  if (const TqStatus status = Exchange(kDd, sizeof kDd - 1); status != 0) {
    ErrLog_Printf(user_.LogModule(), "DownloadThread - TqCd_CmdAckRes[DD]:0x%08x", status);
    return status;
  }
  user_.SetProgress(100);
  return 0;
}

TqStatus DownloadRun::Exchange(const char* command, std::size_t length) {
  std::int32_t responseLength = static_cast<std::int32_t>(response_.size());
  const TqStatus status = FilterResponseStatus(TqCd_CmdAckRes(
      device_.connection, command, static_cast<std::int32_t>(length), response_.data(), &responseLength));
  return ShowIfFailure(status) ? status : 0;
}

std::uint32_t DownloadRun::ReadBackAndVerify() {
  BeginPhase(tq::PhaseKind::ReadBack, 0);
  const TqStatus status = FilterResponseStatus(TqDv_GetInfo(device_.connection, &device_.infoAfter));
  // The run's last command has been answered; the writing ends once End()
  // has put the result on record.
  if (ShowIfFailure(status)) {
    ErrLog_Printf(user_.LogModule(), "DownloadThread - TqDv_GetInfo:0x%08x", status);
    user_.SetStatus(texts::run::kReadBackFailed);
    return status;
  }
  user_.ScannerReadBack(devicePath_, device_.infoAfter);
  // Another serial number means another scanner answered: nothing it reports
  // says whether this one was updated. Its versions are not shown as ours
  // (the column stays empty) and the verification fails.
  if (!SameSerialNumber(device_.infoBefore, device_.infoAfter)) {
    user_.ShowReadBack(texts::run::kGroupBefore, texts::run::kGroupAfter, TQ_DV_INFO{});
    ErrLog_Printf(user_.LogModule(), "DownloadThread - TqDv_GetInfo:serial number differs");
    user_.SetStatus(texts::run::kReadBackOtherScanner);
    user_.ShowError(texts::run::kReadBackOtherScannerBox);
    return kNotAtTarget;
  }
  user_.ShowReadBack(texts::run::kGroupBefore, texts::run::kGroupAfter, device_.infoAfter);
  // Firmware 1 first; its failure leaves firmware 2 uncompared.
  for (const FirmwareStep& step : kSteps) {
    if (FindFirmwareImage(step.firmware).present() &&
        FirmwareDiffersFromTarget(kCarriedRow, device_.infoAfter, step.firmware)) {
      user_.SetStatus(step.failed);
      user_.ShowError(step.verifyFailed);
      return kNotAtTarget;
    }
  }
  return 0;
}

RunResult DownloadRun::End(std::uint32_t result) {
  RunResult ended{result, result == kOtherScannerResult   ? tq::Outcome::OtherScanner
                          : result == kDamagedImageResult ? tq::Outcome::DamagedImage
                          : result == kUnrecordedResult   ? tq::Outcome::Unrecorded
                          : result == 0                   ? tq::Outcome::Updated
                                                          : tq::Outcome::Failed};
  ended.image = result == kDamagedImageResult ? damagedImage_ : 0;
  ended.identityUnchecked = identityUnchecked_;
  for (const FirmwareStep& step : kSteps) {
    ended.fates[step.firmware - 1] = Fate(step);
  }
  // Recorded while the guard holds, so that a held signal cannot end the
  // program before the run's end is on record; a box of the run comes after.
  user_.WriteEnded(ended);
  user_.EndWriting();
  user_.SetControls(RunControls::Ended);
  if (result == 0) {
    user_.Succeeded();
  }
  user_.SetBusy(false);
  return ended;
}

bool DownloadRun::ShowIfFailure(TqStatus status) {
  const StatusMessage message = DescribeStatus(status);
  if (message.HasBox()) {
    user_.ShowStatusMessage(message);
  }
  return IsFailure(message.category);
}

} // namespace update
