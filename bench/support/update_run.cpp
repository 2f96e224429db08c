#include "bench/support/update_run.h"

#include "app/dialogs.h"
#include "device/log_module.h"
#include "device/tqdv.h"
#include "framework/framework.h"
#include "framework/headless/headless_backend.h"
#include "resources/resource_ids.h"
#include "update/update_dialog.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tq::bench {

namespace {

// The main dialog (its real template) with only what the update procedure needs.
class BenchDialog final : public CUpdateDialog {
public:
  BenchDialog() : CUpdateDialog(dialogs::kDownloaderDialog) {}
  ~BenchDialog() override { JoinWorker(); }

  BOOL OnInitDialog() override {
    CUpdateDialog::OnInitDialog();
    m_hDevice = nullptr;
    m_bBusy = false;
    opened_ = TqDv_OpenSingle(&m_hDevice) == TQDV_STS_SUCCESS &&
              TqDv_GetInfo(m_hDevice, &m_infoBefore) == TQDV_STS_SUCCESS;
    return TRUE;
  }
  void OnOK() override {}
  void OnCancel() override {
    if (!m_bBusy) {
      CUpdateDialog::OnCancel();
    }
  }
  BOOL DestroyWindow() override {
    if (m_hDevice != nullptr) {
      TqDv_Close(m_hDevice);
      m_hDevice = nullptr;
    }
    return CUpdateDialog::DestroyWindow();
  }

  void OnBnClickedStart() {
    if (m_bBusy || worker_.joinable()) {
      return;
    }
    worker_ = std::thread([this] {
      result_ = DownloadThread();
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
  // The same module as the device layer's lines.
  platform::HMODULE LogModule() const override { return TqDv_LogModule(); }
  void DoDataExchange(CDataExchange* pDX) override {
    CUpdateDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
  }
  std::span<const MessageMapEntry> GetMessageMap() const override { return kMessageMap; }

private:
  std::thread worker_;
  std::atomic<bool> done_{false};
  std::uint32_t result_ = 0;
  bool opened_ = false;
};

} // namespace

InstantSleepClock::InstantSleepClock()
    : system_(&platform::CurrentClock()), previous_(platform::InstallClock(this)) {}

InstantSleepClock::~InstantSleepClock() {
  platform::InstallClock(previous_);
}

std::optional<std::uint32_t> RunOneUpdate() {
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
  return outcome;
}

} // namespace tq::bench
