#include "update/download_run.h"

#include "diag/errlog.h"
#include "diag/messages.h"
#include "framework/framework.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "update/restart_wait.h"
#include "update/status_box.h"
#include "update/targets.h"
#include "update/update_dialog.h"

#include <cstring>

namespace update {

namespace {

constexpr FirmwareStep kSteps[] = {
    {1, kFirmware1QuietMs, texts::run::kFirmware1Downloading, texts::run::kFirmware1Failed,
     texts::run::kFirmware1Restarting, texts::run::kFirmware1NotBack, texts::run::kFirmware1VerifyFailed},
    {2, kFirmware2QuietMs, texts::run::kFirmware2Downloading, texts::run::kFirmware2Failed,
     texts::run::kFirmware2Restarting, texts::run::kFirmware2NotBack, texts::run::kFirmware2VerifyFailed},
};

void EnableControl(CWnd& dialog, int id, BOOL enable) {
  if (CWnd* control = dialog.GetDlgItem(id)) {
    control->EnableWindow(enable);
  }
}

bool SameSerialNumber(const TQ_DV_INFO& before, const TQ_DV_INFO& after) {
  return std::strncmp(before.szSerialNo, after.szSerialNo, sizeof before.szSerialNo) == 0;
}

constexpr std::uint32_t kNotAtTarget = 0xFFFFFFFF;
// The first row holds what the carried images bring.
constexpr std::size_t kCarriedRow = 0;

} // namespace

std::uint32_t DownloadRun::Run() {
  if (!Confirm()) {
    return 0;
  }
  // Released when this returns, once End has run.
  const std::unique_ptr<RunGuard> guard = dlg_.GuardRun();
  dlg_.m_bBusy = true;
  // Without a path (no connection) every reopen fails and the wait times out.
  if (dlg_.m_hDevice != nullptr) {
    TqDv_GetDevicePath(dlg_.m_hDevice, devicePath_, sizeof devicePath_);
  }
  for (const FirmwareStep& step : kSteps) {
    if (const std::optional<std::uint32_t> result = UpdateFirmware(step)) {
      return End(*result);
    }
  }
  return End(ReadBackAndVerify());
}

bool DownloadRun::Confirm() {
  EnableControl(dlg_, IDC_START, FALSE);
  EnableControl(dlg_, IDC_EXIT, FALSE);
  if (CMenu* menu = dlg_.GetSystemMenu(FALSE)) {
    menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  }
  if (MessageBoxA(&dlg_, texts::run::kWarning, texts::kToolCaption,
                  MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK) {
    return true;
  }
  if (CMenu* menu = dlg_.GetSystemMenu(FALSE)) {
    menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  }
  EnableControl(dlg_, IDC_START, TRUE);
  EnableControl(dlg_, IDC_EXIT, TRUE);
  dlg_.GotoDlgCtrl(dlg_.GetDlgItem(IDC_START));
  return false;
}

std::optional<std::uint32_t> DownloadRun::UpdateFirmware(const FirmwareStep& step) {
  // The decision rests on the versions read when the dialog opened.
  const FirmwareImage image = FindFirmwareImage(step.firmware);
  if (!image.present() || !FirmwareNeedsUpdate(dlg_.m_infoBefore, step.firmware)) {
    return std::nullopt;
  }
  SetStatus(step.downloading);
  SetProgress(0);
  const TqStatus sent = SendImage(image, step);
  if (IsFailure(GetStatusCategory(sent))) {
    SetStatus(step.failed);
    return sent;
  }

  SetStatus(step.restarting);
  SetProgress(0);
  if (dlg_.m_hDevice != nullptr) {
    TqDv_Close(dlg_.m_hDevice); // the scanner is going away; nothing to do about a failure
    dlg_.m_hDevice = nullptr;
  }
  // Whatever an attempt returns, the scanner is not back yet; its status is
  // neither shown nor logged.
  const bool back = WaitForRestart(
      step.quietMs, [this] { return TqDv_OpenSingleAt(&dlg_.m_hDevice, devicePath_) == TQDV_STS_SUCCESS; },
      [this](unsigned pos) { SetProgress(pos); });
  if (!back) {
    MessageBoxA(&dlg_, step.notBack, texts::kToolCaption, MB_ICONERROR);
    SetStatus(step.failed);
    return TQDV_STS_WAIT_TIMEOUT;
  }
  SetProgress(100);
  return std::nullopt;
}

TqStatus DownloadRun::SendImage(const FirmwareImage& image, const FirmwareStep& step) {
  // A line that does not fit the command buffer would go out cut short and
  // leave the scanner with a broken image, so the image is refused as a whole
  // before its PD: the general error box with the parameter status, a log
  // line naming the line, and the firmware's failure text from the caller.
  if (const std::optional<OverlongLine> overlong = FindOverlongLine(image.text())) {
    const TqStatus status = TQDV_STS_PARAM_ERR;
    ShowStatusMessage(status, &dlg_);
    ErrLog_Printf(dlg_.LogModule(), "DownloadThread - FD(Line:%d) too long (%zu > %zu):0x%08x",
                  overlong->number, overlong->length, kMaxLineLength, status);
    return status;
  }

  std::size_t length = BuildPdCommand(step.firmware, command_);
  if (const TqStatus status = Exchange(command_.data(), length); status != 0) {
    ErrLog_Printf(dlg_.LogModule(), "DownloadThread - TqCd_CmdAckRes[PD]:0x%08x", status);
    return status;
  }

  // One command per line, strictly in turn; the bar follows every line. A
  // position the bar already shows is not sent again: each setting waits for
  // the dialog's thread, which would double the time a line takes.
  ImageLines lines(image.text());
  unsigned shown = 0; // the caller set the bar to 0
  while (const std::optional<std::string_view> line = lines.Next()) {
    length = BuildFdCommand(*line, command_);
    if (const TqStatus status = Exchange(command_.data(), length); status != 0) {
      ErrLog_Printf(dlg_.LogModule(), "DownloadThread - TqCd_CmdAckRes[FD](Line:%d):0x%08x", lines.number(),
                    status);
      return status;
    }
    if (const unsigned pos = LineProgress(lines.offset(), image.size); pos != shown) {
      SetProgress(pos);
      shown = pos;
    }
  }

  static constexpr char kDd[] = "DD";
  if (const TqStatus status = Exchange(kDd, sizeof kDd - 1); status != 0) {
    ErrLog_Printf(dlg_.LogModule(), "DownloadThread - TqCd_CmdAckRes[DD]:0x%08x", status);
    return status;
  }
  SetProgress(100);
  return 0;
}

TqStatus DownloadRun::Exchange(const char* command, std::size_t length) {
  std::int32_t responseLength = static_cast<std::int32_t>(response_.size());
  const TqStatus status = FilterResponseStatus(TqCd_CmdAckRes(
      dlg_.m_hDevice, command, static_cast<std::int32_t>(length), response_.data(), &responseLength));
  return IsFailure(ShowStatusMessage(status, &dlg_)) ? status : 0;
}

std::uint32_t DownloadRun::ReadBackAndVerify() {
  const TqStatus status = FilterResponseStatus(TqDv_GetInfo(dlg_.m_hDevice, &dlg_.m_infoAfter));
  if (IsFailure(ShowStatusMessage(status, &dlg_))) {
    ErrLog_Printf(dlg_.LogModule(), "DownloadThread - TqDv_GetInfo:0x%08x", status);
    SetStatus(texts::run::kReadBackFailed);
    return status;
  }
  dlg_.SetDlgItemTextA(IDC_GROUP_BEFORE, texts::run::kGroupBefore);
  dlg_.SetDlgItemTextA(IDC_GROUP_AFTER, texts::run::kGroupAfter);
  dlg_.ShowVersionsAfter(dlg_.m_infoAfter);
  // Another serial number means another scanner answered: nothing it reports
  // says whether this one was updated, so the verification fails.
  const bool sameScanner = SameSerialNumber(dlg_.m_infoBefore, dlg_.m_infoAfter);
  if (!sameScanner) {
    ErrLog_Printf(dlg_.LogModule(), "DownloadThread - TqDv_GetInfo:serial number differs");
  }
  // Firmware 1 first; its failure leaves firmware 2 uncompared.
  for (const FirmwareStep& step : kSteps) {
    if (FindFirmwareImage(step.firmware).present() &&
        (!sameScanner || FirmwareDiffersFromTarget(kCarriedRow, dlg_.m_infoAfter, step.firmware))) {
      SetStatus(step.failed);
      MessageBoxA(&dlg_, step.verifyFailed, texts::kToolCaption, MB_ICONERROR);
      return kNotAtTarget;
    }
  }
  return 0;
}

std::uint32_t DownloadRun::End(std::uint32_t result) {
  if (CMenu* menu = dlg_.GetSystemMenu(FALSE)) {
    menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  }
  EnableControl(dlg_, IDC_EXIT, TRUE);
  dlg_.GotoDlgCtrl(dlg_.GetDlgItem(IDC_EXIT));
  if (result == 0) {
    SetStatus(texts::run::kSucceeded);
  }
  dlg_.m_bBusy = false;
  return result;
}

void DownloadRun::SetStatus(const char* text) {
  dlg_.SetDlgItemTextA(IDC_STATUS, text);
}

void DownloadRun::SetProgress(unsigned pos) {
  dlg_.m_progress.SetPos(static_cast<int>(pos));
}

} // namespace update
