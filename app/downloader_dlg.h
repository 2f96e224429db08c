#pragma once

#include "app/scanner_problem.h"
#include "app/session_history.h"
#include "device/tqdv.h"
#include "framework/cdialog.h"
#include "framework/icon.h"
#include "platform/types.h"
#include "update/run_user.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

class CDownloaderApp;

// The main window: opens the scanner, shows its versions beside the ones the
// tool carries, offers the update and runs it on a worker thread. It refuses
// to close while a worker runs.
class CDownloaderDlg : public CDialog {
public:
  explicit CDownloaderDlg(const CDownloaderApp& app);
  ~CDownloaderDlg() override;

  // Ends the connection, then the window.
  BOOL DestroyWindow() override;

  // The worker's entry: runs the update on the dialog given.
  static platform::DWORD DownloadThreadProc(void* param);
  // The update procedure on this dialog's scanner, shown in this dialog.
  update::RunResult DownloadThread();

  // A worker has been started and has not returned yet.
  bool WorkerRunning() const noexcept { return m_bWorker.load(); }

  HICON OnQueryDragIcon() const { return m_hIcon; }

  // The version boxes by their row and column, the bar and the icon.
  std::string AccessibleName(int id) const override;

  // How initialisation ended, for front ends that report it.
  enum class InitEnd : std::uint8_t {
    NotRun,
    OpenFailed,
    InfoFailed,
    OtherModel,
    NothingToDo,
    Ready,
    DamagedImage
  };
  InitEnd GetInitEnd() const noexcept { return m_initEnd; }
  // The failing status of OpenFailed and InfoFailed (as shown to the user).
  TqStatus GetInitStatus() const noexcept { return m_initStatus; }
  // The scanner's record read at initialisation.
  const TQ_DV_INFO& InfoBefore() const noexcept { return m_device.infoBefore; }
  // What kept initialisation from a scanner, beyond its status, when known.
  const ScannerProblem& GetOpenProblem() const noexcept { return m_openProblem; }
  // What stopped the last run beyond its status (another scanner at the
  // port), once the worker has returned; read on the worker's thread.
  const ScannerProblem& GetRunProblem() const noexcept { return m_runProblem; }
  // A signal ends the session before anything was written: its history
  // entry is closed as a session left without a run.
  void SessionInterrupted() { history_.Leaving(); }
  // The carried image found damaged (1 or 2) at initialisation or by the
  // last run; 0 when none was.
  int GetDamagedImage() const noexcept { return m_damagedImage.load(); }

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  std::span<const MessageMapEntry> GetMessageMap() const override;
  // The log module of the dialog's and the worker's error-log lines.
  platform::HMODULE LogModule() const;

  void OnBnClickedStart();
  void OnBnClickedExit();
  // The system menu's "サポート用の情報を保存…".
  void OnSysCommand(UINT id) override;

  HICON m_hIcon;
  // The connection and the records before and after the update.
  update::RunDevice m_device;
  std::atomic<bool> m_bBusy{false};
  CProgressCtrl m_progress;

private:
  // Nothing may end the dialog while this holds: from the start click until
  // the worker has returned (m_bBusy alone leaves the gap before the worker
  // runs and the confirmation).
  bool MayEnd() const noexcept { return !m_bBusy.load() && !m_bWorker.load(); }

  // Captions, texts, the sums' visibility, the target column; start disabled.
  void SetUpControls();
  // Opens the scanner, reads and checks its record and shows it; TRUE when an
  // update can start. Sets how initialisation ended.
  BOOL OpenScanner();
  // False, with the box, line, log and history, when a carried image is damaged.
  bool ImagesWhole();
  // The scanner's newest write did not end well, as the update history says:
  // told before the update is offered, and an update now recommended.
  void TellEarlierWrite();
  // The path of the scanner /Device: asks for ("" for the first one); false,
  // with the user told, when it names none or several.
  bool ResolveDeviceSwitch(std::string& path);
  // Names the scanner opened (its record when it was read) and says whether
  // others are attached.
  void ShowScanner(const std::string& path, const TQ_DV_INFO* info);
  // Takes the lock of the serial number just read; false (the connection
  // ended, the user told) when another copy of the tool is updating it.
  bool HoldSerialNumber(const char* devicePath);

  static const MessageMapEntry kMessageMap[];

  const CDownloaderApp& app_;
  std::atomic<bool> m_bWorker{false};
  // One entry for the session once it reached a scanner.
  SessionHistory history_;
  InitEnd m_initEnd = InitEnd::NotRun;
  TqStatus m_initStatus = 0;
  ScannerProblem m_openProblem;
  ScannerProblem m_runProblem;
  std::atomic<int> m_damagedImage{0};
};
