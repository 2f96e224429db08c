#include "bench/support/update_run.h"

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

constexpr unsigned kDialogId = 9201;
constexpr unsigned kVersionEdit = ctl::kBorder | ctl::kReadOnly | ctl::kCentre | ctl::kAutoHScroll;

constexpr DlgItemTemplate kItems[] = {
    {IDC_START, CtlKind::PushButton, {79, 148, 74, 14}, "アップデート開始", ctl::kTabStop},
    {IDC_EXIT, CtlKind::PushButton, {166, 148, 74, 14}, "終了", ctl::kTabStop},
    {IDC_PROGRESS, CtlKind::ProgressBar, {7, 111, 305, 14}, nullptr, ctl::kSmooth},
    {IDC_STATUS, CtlKind::StaticText, {7, 127, 305, 17}, "", 0},
    {IDC_GROUP_BEFORE, CtlKind::GroupBox, {14, 48, 140, 49}, "現在のバージョン", 0},
    {IDC_FW1_VERSION_BEFORE, CtlKind::Edit, {89, 64, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW1_SUM_BEFORE, CtlKind::Edit, {121, 64, 22, 12}, nullptr, kVersionEdit},
    {IDC_FW2_VERSION_BEFORE, CtlKind::Edit, {89, 78, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW2_SUM_BEFORE, CtlKind::Edit, {121, 78, 22, 12}, nullptr, kVersionEdit},
    {IDC_GROUP_AFTER, CtlKind::GroupBox, {165, 48, 140, 49}, "アップデートするバージョン", 0},
    {IDC_FW1_VERSION_AFTER, CtlKind::Edit, {240, 64, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW1_SUM_AFTER, CtlKind::Edit, {272, 64, 22, 12}, nullptr, kVersionEdit},
    {IDC_FW2_VERSION_AFTER, CtlKind::Edit, {240, 78, 30, 12}, nullptr, kVersionEdit},
    {IDC_FW2_SUM_AFTER, CtlKind::Edit, {272, 78, 22, 12}, nullptr, kVersionEdit},
};

constexpr DlgTemplate kTemplate{kDialogId,
                                319,
                                169,
                                "MS UI Gothic",
                                9,
                                "bench",
                                dlgstyle::kCaption | dlgstyle::kSysMenu | dlgstyle::kModalFrame |
                                    dlgstyle::kVisible,
                                kItems};

// The main dialog reduced to what the update procedure drives.
class BenchDialog final : public CUpdateDialog {
public:
  BenchDialog() : CUpdateDialog(kTemplate) {}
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
  ui.Drive(kDialogId, [&](HeadlessDialog& d) {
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
