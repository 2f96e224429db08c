/*
 * Builds two dialogs from constant tables, for tests to run through a real backend. The item
 * arrays feed the templates, the templates go to the CDialog constructors, and the control ids tie
 * template items to data exchange, message map and tests. Both classes call the base OnInitDialog
 * first and then change texts and controls at run time, so what a test sees differs from the
 * template. UpdateDlg keeps its hooks, counters and busy flag public, so that a test can steer it
 * and look at it afterwards.
 */
#pragma once

#include "framework/framework.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Two small dialogs shaped like the tool's: an update dialog (no default
// button, OnOK does nothing, Cancel refused while busy) and an agreement
// dialog (default button first, Close removed).
namespace sample {

inline constexpr int kStart = 1001;
inline constexpr int kProgress = 1002;
inline constexpr int kStatus = 1003;
inline constexpr int kExit = 1004;
inline constexpr int kVersion = 1006;
inline constexpr int kSum = 1008;
inline constexpr int kInfoIcon = 1013;
inline constexpr int kLabel = 1005;
inline constexpr int kGroup = 1015;
// kText and kHint belong to the agreement dialog, the ids above to the update dialog.
inline constexpr int kText = 1022;
inline constexpr int kHint = 1023;

// Rects are x, y, width and height in dialog units. The widest items end at 7 + 305 = 312, which
// leaves the left margin of 7 on the right of the 319 units too. The outer group box has id -1, so
// it cannot be told apart by id.
inline constexpr DlgItemTemplate kUpdateItems[] = {
    {kStart, CtlKind::PushButton, {79, 148, 74, 14}, "アップデート開始", ctl::kTabStop},
    {kExit, CtlKind::PushButton, {166, 148, 74, 14}, "終了", ctl::kTabStop},
    {kProgress, CtlKind::ProgressBar, {7, 111, 305, 14}, nullptr, ctl::kSmooth},
    {kStatus, CtlKind::StaticText, {7, 127, 305, 17}, "XXXX", 0},
    {kInfoIcon, CtlKind::StaticIcon, {7, 7, 20, 20}, nullptr, 0},
    {-1, CtlKind::GroupBox, {7, 34, 305, 71}, "情報", 0},
    {kGroup, CtlKind::GroupBox, {14, 48, 140, 49}, "前のバージョン", 0},
    {kLabel, CtlKind::StaticText, {28, 64, 59, 12}, "ファームウェア１：", ctl::kRight | ctl::kCentreVertical},
    {kVersion,
     CtlKind::Edit,
     {89, 64, 30, 12},
     nullptr,
     ctl::kBorder | ctl::kReadOnly | ctl::kCentre | ctl::kAutoHScroll},
    {kSum,
     CtlKind::Edit,
     {121, 64, 22, 12},
     nullptr,
     ctl::kBorder | ctl::kReadOnly | ctl::kCentre | ctl::kAutoHScroll},
};
// The buttons end at 148 + 14 = 162, 7 units above the bottom edge at 169.
inline constexpr DlgTemplate kUpdateTemplate{902,
                                             319,
                                             169,
                                             "MS UI Gothic",
                                             9,
                                             "サンプル",
                                             dlgstyle::kCaption | dlgstyle::kSysMenu | dlgstyle::kModalFrame |
                                                 dlgstyle::kVisible | dlgstyle::kAppWindow,
                                             kUpdateItems};

// The two button texts here are placeholders that OnInitDialog replaces; the ids decide what a
// press returns.
inline constexpr DlgItemTemplate kAgreementItems[] = {
    {IDCANCEL, CtlKind::DefPushButton, {167, 173, 50, 14}, "キャンセル", ctl::kTabStop},
    {IDOK, CtlKind::PushButton, {101, 173, 50, 14}, "OK", ctl::kTabStop},
    {kText,
     CtlKind::Edit,
     {7, 7, 305, 152},
     nullptr,
     ctl::kMultiline | ctl::kReadOnly | ctl::kBorder | ctl::kVScroll | ctl::kTabStop},
    {kHint, CtlKind::StaticText, {7, 160, 305, 9}, "※ 最後までお読みください。", 0},
};
inline constexpr DlgTemplate kAgreementTemplate{931,
                                                319,
                                                194,
                                                "MS Shell Dlg",
                                                8,
                                                "Dialog",
                                                dlgstyle::kCaption | dlgstyle::kSysMenu |
                                                    dlgstyle::kModalFrame,
                                                kAgreementItems};

class UpdateDlg : public CDialog {
public:
  UpdateDlg() : CDialog(kUpdateTemplate) {}

  // Atomic because a test's worker thread sets it while the dialog's thread reads it in OnCancel
  // and OnBnClickedExit.
  std::atomic<bool> m_bBusy{false};
  CProgressCtrl m_progress;
  // Handed back by OnInitDialog, so a test has to set it before DoModal.
  BOOL initResult = TRUE;
  int starts = 0;
  int exits = 0;
  int destroyCalls = 0;
  std::function<void(UpdateDlg&)> onStart; // runs in the start handler
  std::vector<UINT> sysCommands;           // the system-menu items chosen

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowTextA("サンプル ツール");
    // The cast is unchecked and relies on the template making kInfoIcon a StaticIcon. A null
    // instance asks for the system's stock icon.
    static_cast<CStatic*>(GetDlgItem(kInfoIcon))->SetIcon(LoadIcon(nullptr, IDI_INFORMATION));
    SetDlgItemTextA(kStatus, "準備");
    GetDlgItem(kSum)->ShowWindow(SW_HIDE);
    return initResult;
  }
  // Keeps an OK command from ending the dialog. The exit handler gets past this override by naming
  // CDialog::OnOK.
  void OnOK() override {}
  void OnCancel() override {
    if (!m_bBusy) {
      CDialog::OnCancel();
    }
  }
  BOOL DestroyWindow() override {
    ++destroyCalls;
    return CDialog::DestroyWindow();
  }
  void OnSysCommand(UINT id) override { sysCommands.push_back(id); }

protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kProgress, m_progress);
  }
  std::span<const MessageMapEntry> GetMessageMap() const override;

private:
  void OnBnClickedStart() {
    ++starts;
    // Calling an empty std::function throws, so a test that sets no hook still gets its start
    // counted.
    if (onStart) {
      onStart(*this);
    }
  }
  // A press while busy is counted but does not end the dialog; otherwise DoModal returns IDOK.
  void OnBnClickedExit() {
    ++exits;
    if (!m_bBusy) {
      CDialog::OnOK();
    }
  }
  static const MessageMapEntry kMessageMap[];
};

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
  CEdit m_edit;
  // Lines are parted by CR LF, the line break a Windows edit control expects. OnInitDialog copies
  // the text to the control, so later changes here do not show.
  std::string body = "一行目\r\n二行目";

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowTextA("サンプル ツール");
    SetDlgItemTextA(IDOK, "同意する");
    SetDlgItemTextA(IDCANCEL, "同意しない");
    if (CMenu* menu = GetSystemMenu(FALSE)) {
      menu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
    }
    m_edit.SetWindowTextA(body.c_str());
    SetDlgItemTextA(kHint, "");
    return TRUE;
  }

protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    // Ties m_edit to the control, which must have happened before OnInitDialog writes the body
    // through it.
    DDX_Control(pDX, kText, m_edit);
  }
};

} // namespace sample
