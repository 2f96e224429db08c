/*
 * Gives tests two dialogs built on the framework: one plays a scripted update, the other shows
 * terms to accept or decline. A test sets the public fields before opening the update dialog;
 * OnInitDialog turns them into texts, visibility and an enabled or disabled start button. Starting
 * launches a thread that asks for confirmation, reports its phases through Tell, moves the bar and
 * hands its result to the backend. The atomic working_ is shared by both sides and keeps the
 * dialog from closing during the run.
 */
#pragma once

#include "framework/backend.h"
#include "framework/framework.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

// A small dialog shaped like the tool's main dialog, with a worker that asks
// for confirmation, drives the controls and reports its result, and a small
// agreement dialog.
namespace sample {

inline constexpr int kStart = 1001;
inline constexpr int kProgress = 1002;
inline constexpr int kStatus = 1003;
inline constexpr int kExit = 1004;
inline constexpr int kLabel1 = 1005;
inline constexpr int kVersionBefore = 1006;
inline constexpr int kSumBefore = 1008;
inline constexpr int kGroupBefore = 1015;
inline constexpr int kGroupAfter = 1016;
inline constexpr int kVersionAfter = 1024;
inline constexpr int kSumAfter = 1025;
inline constexpr int kText = 1022;

inline constexpr unsigned kUpdateId = 950;
inline constexpr unsigned kAgreementId = 951;

inline constexpr char kTitle[] = "サンプル ツール";
inline constexpr char kReady[] = "開始できます。";
inline constexpr char kNothing[] = "必要はありません。";
inline constexpr char kDone[] = "完了しました。";
inline constexpr char kQuestion[] = "続けますか？\n電源を切らないでください。";
// The scanner the run reads back.
inline const tq::ScannerFacts kScanner{
    "usb#vid_1a2b&pid_3005#1-2", "1a2b", "3005",
    tq::ScannerAnswers{"RV-38T/LM", "A01234567", "V16 ", "E397", "V13 ", "B073"}};

// Rectangles read x, y, width, height. The progress bar starts at 7 and is 305 wide, so it ends at
// 312 and leaves a margin of 7 in the 319 wide template. Texts given as nullptr or "XXXX" are
// filled in at run time.
inline constexpr DlgItemTemplate kUpdateItems[] = {
    {kStart, CtlKind::PushButton, {79, 148, 74, 14}, "開始", ctl::kTabStop},
    {kExit, CtlKind::PushButton, {166, 148, 74, 14}, "終了", ctl::kTabStop},
    {kProgress, CtlKind::ProgressBar, {7, 111, 305, 14}, nullptr, ctl::kSmooth},
    {kStatus, CtlKind::StaticText, {7, 127, 305, 17}, "XXXX", 0},
    {kGroupBefore, CtlKind::GroupBox, {14, 48, 140, 49}, "前", 0},
    {kLabel1, CtlKind::StaticText, {28, 64, 59, 12}, "ファームウェア１：", ctl::kRight},
    {kVersionBefore, CtlKind::Edit, {89, 64, 30, 12}, nullptr, ctl::kReadOnly},
    {kSumBefore, CtlKind::Edit, {121, 64, 22, 12}, nullptr, ctl::kReadOnly},
    {kGroupAfter, CtlKind::GroupBox, {165, 48, 140, 49}, "後", 0},
    {kVersionAfter, CtlKind::Edit, {240, 64, 30, 12}, nullptr, ctl::kReadOnly},
    {kSumAfter, CtlKind::Edit, {272, 64, 22, 12}, nullptr, ctl::kReadOnly},
};
inline constexpr DlgTemplate kUpdateTemplate{
    kUpdateId, 319, 169, "MS UI Gothic", 9, "Sample", dlgstyle::kCaption | dlgstyle::kSysMenu, kUpdateItems};

// The default button is the one that declines, so agreeing takes a deliberate choice.
inline constexpr DlgItemTemplate kAgreementItems[] = {
    {IDCANCEL, CtlKind::DefPushButton, {167, 173, 50, 14}, "キャンセル", ctl::kTabStop},
    {IDOK, CtlKind::PushButton, {101, 173, 50, 14}, "OK", ctl::kTabStop},
    {kText, CtlKind::Edit, {7, 7, 305, 152}, nullptr, ctl::kMultiline | ctl::kReadOnly},
};
inline constexpr DlgTemplate kAgreementTemplate{
    kAgreementId,   319, 194, "MS Shell Dlg", 8, "Dialog", dlgstyle::kCaption | dlgstyle::kSysMenu,
    kAgreementItems};

class UpdateDlg : public CDialog {
public:
  UpdateDlg() : CDialog(kUpdateTemplate) {}
  // The worker uses this object's members, and destroying a joinable std::thread would terminate
  // the program. The join waits for the whole run, including an open confirmation.
  ~UpdateDlg() override {
    if (worker_.joinable()) {
      worker_.join();
    }
  }

  bool offerRun = true;          // initialisation enables the start button
  bool showSums = false;         // the sum boxes are visible
  bool reportResult = true;      // the worker tells the backend its result
  std::uint32_t result = 0;      // what a confirmed run returns
  std::uint32_t initStatus = 0;  // initialisation failed with it (else: nothing to do, or a run offered)
  const char* endStatus = kDone; // status line of a confirmed run
  // Told before the run is offered, when set: the scanner's last write.
  std::optional<tq::EarlierWrite> earlier;
  // Counts each call of the start handler, also those turned away because a run is going.
  int starts = 0;

protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowTextA(kTitle);
    SetDlgItemTextA(kVersionBefore, "V15 ");
    SetDlgItemTextA(kSumBefore, "D1A2");
    SetDlgItemTextA(kVersionAfter, "V16 ");
    SetDlgItemTextA(kSumAfter, "E397");
    // Both sum boxes follow the same switch; their texts are set even when they are hidden.
    GetDlgItem(kSumBefore)->ShowWindow(showSums ? SW_SHOW : SW_HIDE);
    GetDlgItem(kSumAfter)->ShowWindow(showSums ? SW_SHOW : SW_HIDE);
    GetDlgItem(kStart)->EnableWindow(offerRun);
    if (earlier) {
      Tell(*this, *earlier);
    }
    Status(offerRun ? kReady : kNothing);
    return TRUE;
  }
  // The status line, told as the tool's main dialog tells it.
  void Status(const char* text) {
    SetDlgItemTextA(kStatus, text);
    Tell(*this, tq::StatusLine{tq::StatusMeaning::Plain, text});
  }
  // Does nothing, so a plain OK command does not close the dialog. The exit button calls
  // CDialog::OnOK directly and so passes by this override.
  void OnOK() override {}
  void OnCancel() override {
    if (!working_) {
      CDialog::OnCancel();
    }
  }
  std::span<const MessageMapEntry> GetMessageMap() const override;

private:
  void OnBnClickedStart() {
    ++starts;
    // Sets the flag and reads its old value in one step; a call during a run stops here.
    if (working_.exchange(true)) {
      return;
    }
    // Both buttons are disabled before the thread exists. Done afterwards, this could undo the
    // worker's own enabling and leave them disabled.
    GetDlgItem(kStart)->EnableWindow(FALSE);
    GetDlgItem(kExit)->EnableWindow(FALSE);
    worker_ = std::thread([this] { Work(); });
  }
  void OnBnClickedExit() {
    if (!working_) {
      CDialog::OnOK();
    }
  }
  void Work() {
    std::uint32_t value = 0;
    // A declined run keeps these values. Its value 0 is also that of a successful run, so only the
    // outcome tells them apart.
    tq::Outcome outcome = tq::Outcome::Cancelled;
    // Any answer but OK counts as declining, and MB_DEFBUTTON2 makes Cancel the default.
    if (MessageBoxA(this, kQuestion, kTitle, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK) {
      GetDlgItem(kStart)->EnableWindow(TRUE);
      GetDlgItem(kExit)->EnableWindow(TRUE);
    } else {
      Tell(*this, tq::RunPhase{tq::PhaseKind::Download, 1, 1, 2});
      // Written to the control alone, not through Status, so no status line is told for this
      // passing text.
      SetDlgItemTextA(kStatus, "送信中");
      auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(kProgress));
      bar->SetPos(50);
      bar->SetPos(100);
      Tell(*this, tq::RunPhase{tq::PhaseKind::ReadBack, 0, 2, 2});
      Tell(*this, tq::ScannerRead{tq::ScannerMoment::After, kScanner});
      // Unlike the declined branch, this one leaves the start button disabled.
      GetDlgItem(kExit)->EnableWindow(TRUE);
      Status(endStatus);
      value = result;
      // Result 0 gives Updated, any other value Failed. The closing text comes from endStatus
      // independently, so a test of a failure sets both.
      outcome = result == 0 ? tq::Outcome::Updated : tq::Outcome::Failed;
    }
    if (reportResult) {
      NotifyWorkerEnded(*this, value, outcome);
    }
    // Cleared last: until then Exit and Cancel are ignored, even with the exit button enabled
    // again, so the dialog stays open while the result is handed over.
    working_ = false;
  }

  static const MessageMapEntry kMessageMap[];
  std::atomic<bool> working_{false};
  std::thread worker_;
};

// Defined outside the class, where the handlers' addresses can be taken from the complete type;
// inline lets several sources include this header.
inline constexpr MessageMapEntry UpdateDlg::kMessageMap[] = {
    ON_BN_CLICKED(kStart, &UpdateDlg::OnBnClickedStart),
    ON_BN_CLICKED(kExit, &UpdateDlg::OnBnClickedExit),
};
inline std::span<const MessageMapEntry> UpdateDlg::GetMessageMap() const {
  return kMessageMap;
}

class AgreementDlg : public CDialog {
public:
  AgreementDlg() : CDialog(kAgreementTemplate) {}

protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowTextA(kTitle);
    // Only the captions change; the buttons keep the ids IDOK and IDCANCEL.
    SetDlgItemTextA(IDOK, "同意する");
    SetDlgItemTextA(IDCANCEL, "同意しない");
    SetDlgItemTextA(kText, "第1条\r\n本ソフトウェアは…\r\n最後の行");
    return TRUE;
  }
};

} // namespace sample
