/*
 * Performs one update by operating a windowless dialog as a user would. RunOneUpdate describes the
 * user's actions to the headless backend, then enters the modal loop. The dialog opens the scanner
 * while it initialises, and the start button hands the download to a worker thread. The worker
 * stores its status and raises done_, which the driving code waits for before it closes the
 * dialog.
 */
#include "bench/support/update_run.h"

#include "app/dialog_ids.h"
#include "app/dialog_run_user.h"
#include "app/dialogs.h"
#include "app/session_recording.h"
#include "device/log_module.h"
#include "device/tqdv.h"
#include "framework/framework.h"
#include "framework/headless/headless_backend.h"
#include "update/download_run.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tq::bench {

namespace {

// The main dialog (its real template) with only what the update procedure
// needs, shown through the application's own adapter.
class BenchDialog final : public CDialog {
public:
  BenchDialog() : CDialog(dialogs::kDownloaderDialog) {}
  // Joined in the destructor body, while the members the worker uses still exist.
  ~BenchDialog() override { JoinWorker(); }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    opened_ = TqDv_OpenSingle(device_.connection) == TQDV_STS_SUCCESS &&
              TqDv_GetInfo(device_.connection, &device_.infoBefore) == TQDV_STS_SUCCESS;
    return TRUE;
  }
  void OnOK() override {}
  void OnCancel() override {
    // A cancel is ignored during a run, since the worker still uses the dialog and its device.
    if (!busy_ && !running_) {
      CDialog::OnCancel();
    }
  }
  BOOL DestroyWindow() override {
    // Assigning an empty connection closes the open one, so the scanner is released before the
    // window goes.
    device_.connection = TqDvConnection();
    return CDialog::DestroyWindow();
  }

  void OnBnClickedStart() {
    // A finished worker stays joinable until it is joined, so a second click cannot start another
    // run over it.
    if (busy_ || worker_.joinable()) {
      return;
    }
    // Set before the thread exists, so no cancel can slip in ahead of the worker.
    running_ = true;
    worker_ = std::thread([this] {
      // The same module as the device layer's lines.
      DialogRunUser user(*this, progress_, busy_, TqDv_LogModule(), false);
      result_ = update::DownloadRun(user, device_).Run().status;
      running_ = false;
      // Stored last: result_ is a plain integer that this store publishes, and running_ is already
      // false when the driver's Escape follows.
      done_ = true;
    });
  }
  void JoinWorker() {
    if (worker_.joinable()) {
      worker_.join();
    }
  }

  bool opened() const { return opened_; }
  bool done() const { return done_.load(); }
  std::uint32_t result() const { return result_; }

  static constexpr MessageMapEntry kMessageMap[] = {
      ON_BN_CLICKED(IDC_START, &BenchDialog::OnBnClickedStart),
  };

protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS, progress_);
  }
  std::span<const MessageMapEntry> GetMessageMap() const override { return kMessageMap; }

private:
  update::RunDevice device_;
  CProgressCtrl progress_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> running_{false};
  std::thread worker_;
  std::atomic<bool> done_{false};
  std::uint32_t result_ = 0;
  bool opened_ = false;
};

} // namespace

// system_ must take the current clock before this one is installed; otherwise TickCount would call
// itself.
InstantSleepClock::InstantSleepClock()
    : system_(&platform::CurrentClock()), previous_(platform::InstallClock(this)) {}

InstantSleepClock::~InstantSleepClock() {
  platform::InstallClock(previous_);
}

std::optional<std::uint32_t> RunOneUpdate() {
  // A session of its own, as a program's: a new file, made at the open.
  SessionRecording recording("rv38-update");
  HeadlessBackend ui;
  BackendScope scope(ui);
  ui.SetDefaultAnswer(IDOK);
  std::optional<std::uint32_t> outcome;
  BenchDialog dlg;
  ui.Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    if (!dlg.opened() || !d.Click(IDC_START)) {
      d.Key(DialogKey::Escape);
      return;
    }
    if (d.RunUntil([&] { return dlg.done(); }, std::chrono::minutes(2))) {
      outcome = dlg.result();
    }
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  dlg.JoinWorker();
  // An empty outcome compares unequal to 0, so a run that never finished is recorded as failed.
  recording.End(outcome == 0u ? "updated" : "failed", outcome == 0u ? 0 : 1);
  return outcome;
}

} // namespace tq::bench
