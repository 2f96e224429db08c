#pragma once

#include "device/tqdv.h"
#include "framework/cdialog.h"
#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace update {
class DownloadRun;

// What a front end holds around a confirmed run, from the user's OK until
// the run has ended (see CUpdateDialog::GuardRun).
class RunGuard {
public:
  virtual ~RunGuard() = default;
};
} // namespace update

// The main dialog as the update procedure sees it: the connection to the
// scanner, the information records from before and after the update, the busy
// flag and the controls it drives. The application's main dialog derives from
// it and adds start-up, the handlers and the window's end.
class CUpdateDialog : public CDialog {
public:
  using CDialog::CDialog;

  // The update procedure, run on the worker thread: confirmation, download of
  // each outdated image, restart waits, read-back and verification. Returns 0,
  // the failing (filtered) status, TQDV_STS_WAIT_TIMEOUT or 0xFFFFFFFF.
  std::uint32_t DownloadThread();

  // The left column (1006, 1008, 1010, 1012) and the right column (1024, 1025,
  // 1027, 1028): firmware 1 version and sum, firmware 2 version and sum.
  void ShowCurrentVersions(const TQ_DV_INFO& info);
  void ShowVersionsAfter(const TQ_DV_INFO& info);

protected:
  friend class update::DownloadRun;

  // The log module of the dialog's and the worker's error-log lines.
  virtual platform::HMODULE LogModule() const = 0;

  // Called on the worker right after the user's OK; the run holds what it
  // returns until it has ended. Nothing by default.
  virtual std::unique_ptr<update::RunGuard> GuardRun() { return nullptr; }

  TQDV_HANDLE m_hDevice = nullptr;
  TQ_DV_INFO m_infoBefore{};
  TQ_DV_INFO m_infoAfter{};
  std::atomic<bool> m_bBusy{false};
  CProgressCtrl m_progress;
};

// The right column emptied, then each present image's target version and sum.
void ShowTargetVersions(CWnd& dialog);
