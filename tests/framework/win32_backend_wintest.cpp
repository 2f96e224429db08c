/*
 * Runs the sample dialogs as real windows through Win32Backend. A test sets an OnShown hook and
 * calls DoModal, which blocks the test's thread; the hook, or a worker thread it starts, then acts
 * as program and user at once. What they see goes into locals that are checked after DoModal has
 * returned and the worker is joined. The hook's side must end the dialog as its last act, because
 * DoModal waits for that.
 */
#include "framework/win32/native_dialog.h"
#include "framework/win32/win32_backend.h"
#include "platform/fake/virtual_clock.h"
#include "sample_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

class Win32BackendTest : public tq::test::RuntimeDirTest {
protected:
  platform::fake::VirtualClock clock;
  Win32Backend ui;
  // Declared after ui, so it is built once the backend exists and is gone before the backend is
  // destroyed.
  BackendScope scope{ui};
};

// What a worker saw on the screen; checked on the test's thread.
struct Seen {
  std::string title;
  std::string status;
  // The starting values from here on are the opposite of what the test expects, so a step that
  // never ran fails its check.
  bool sumShown = true;
  bool startEnabled = true;
  int pos = -1;
  win32ui::CloseItem closeWhileBusy = win32ui::CloseItem::Enabled;
  bool endedByRefusedClose = true;
  int defaultAfterFocus = 0;
};

TEST_F(Win32BackendTest, WorkerDrivesTheRealWindowThroughItsMessagesAndTheUserEndsIt) {
  sample::UpdateDlg dlg;
  Seen seen;
  std::thread worker;
  ui.OnShown([&](CDialog&) {
    // Started from the hook because the window exists by then. The dialog's own thread stays free
    // to handle the messages the worker's calls cause.
    worker = std::thread([&] {
      const win32ui::Window w = ui.Window(dlg);
      seen.title = win32ui::GetText(w, 0);
      seen.status = win32ui::GetText(w, sample::kStatus);
      seen.sumShown = win32ui::IsShown(w, sample::kSum);
      dlg.m_bBusy = true;
      dlg.GetDlgItem(sample::kStart)->EnableWindow(FALSE);
      dlg.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      // Twenty steps of 5 end at 20 * 5 = 100, the position read back below.
      for (int step = 1; step <= 20; ++step) {
        dlg.m_progress.SetPos(step * 5);
      }
      dlg.SetDlgItemTextA(sample::kStatus, "終了しました");
      seen.startEnabled = win32ui::IsEnabled(w, sample::kStart);
      seen.pos = win32ui::ProgressPos(w, sample::kProgress);
      seen.closeWhileBusy = win32ui::GetCloseItem(w);
      win32ui::PressCloseBox(w);                      // refused: Close is greyed
      dlg.GetDlgItem(sample::kExit)->GetWindowText(); // a round trip after the close box
      seen.endedByRefusedClose = dlg.IsModalEnded();
      seen.status = win32ui::GetText(w, sample::kStatus);
      // Busy has to be cleared before the click on Exit, since OnBnClickedExit ends the dialog
      // only when idle.
      dlg.m_bBusy = false;
      dlg.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      // The template has no default button, so Exit is drawn as one only because it takes the
      // focus.
      dlg.GotoDlgCtrl(dlg.GetDlgItem(sample::kExit));
      seen.defaultAfterFocus = win32ui::DrawnDefaultButton(w);
      win32ui::Click(w, sample::kExit);
    });
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // DoModal can return while the worker is still in its last call. The join makes its writes
  // visible here, and a thread still joinable at destruction would terminate the program.
  worker.join();
  EXPECT_EQ(seen.title, "サンプル ツール");
  EXPECT_FALSE(seen.sumShown);
  EXPECT_FALSE(seen.startEnabled);
  EXPECT_EQ(seen.pos, 100);
  EXPECT_EQ(seen.closeWhileBusy, win32ui::CloseItem::Grayed);
  EXPECT_FALSE(seen.endedByRefusedClose);
  EXPECT_EQ(seen.status, "終了しました");
  EXPECT_EQ(seen.defaultAfterFocus, sample::kExit);
  EXPECT_EQ(dlg.exits, 1);
  EXPECT_EQ(ui.Window(dlg), 0); // gone with the dialog
}

// Enter presses the focused push button, else the template's default one.
TEST_F(Win32BackendTest, EnterPressesTheButtonTheDialogSays) {
  // With the focus untouched or on the edit control, Enter falls to Cancel, the template's
  // DefPushButton. With the focus on OK, that button wins over the default.
  const struct {
    int focus; // 0: as the dialog starts
    int result;
  } cases[] = {{0, IDCANCEL}, {IDOK, IDOK}, {sample::kText, IDCANCEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    sample::AgreementDlg dlg;
    win32ui::CloseItem close = win32ui::CloseItem::Enabled;
    std::thread worker;
    ui.OnShown([&](CDialog&) {
      worker = std::thread([&] {
        const win32ui::Window w = ui.Window(dlg);
        close = win32ui::GetCloseItem(w);
        if (c.focus != 0) {
          dlg.GotoDlgCtrl(dlg.GetDlgItem(c.focus));
        }
        // The same control is named in all three cases, so the differing results come from the
        // focus alone.
        win32ui::PressEnter(w, sample::kText);
      });
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    worker.join();
    // Removed by AgreementDlg::OnInitDialog, before the hook runs.
    EXPECT_EQ(close, win32ui::CloseItem::Removed);
  }
}

// Disabling the focused button takes the focus away, as Windows does; the
// dialog's next GotoDlgCtrl to it gives it back.
TEST_F(Win32BackendTest, AButtonDisabledAndEnabledAgainGetsTheFocusBack) {
  sample::UpdateDlg dlg;
  int focusWhileLocked = 0;
  int focusAfter = 0;
  std::thread worker;
  ui.OnShown([&](CDialog&) {
    worker = std::thread([&] {
      const win32ui::Window w = ui.Window(dlg);
      dlg.GotoDlgCtrl(dlg.GetDlgItem(sample::kStart));
      // A confirmation's way: both buttons off while it is up, then on again.
      dlg.GetDlgItem(sample::kStart)->EnableWindow(FALSE);
      // With Exit off as well, the focus cannot simply move on to the other button.
      dlg.GetDlgItem(sample::kExit)->EnableWindow(FALSE);
      focusWhileLocked = win32ui::FocusedControl(w);
      dlg.GetDlgItem(sample::kStart)->EnableWindow(TRUE);
      dlg.GetDlgItem(sample::kExit)->EnableWindow(TRUE);
      dlg.GotoDlgCtrl(dlg.GetDlgItem(sample::kStart));
      focusAfter = win32ui::FocusedControl(w);
      win32ui::Click(w, sample::kExit);
    });
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  worker.join();
  // Where the focus goes meanwhile is left open; only its leaving Start is required.
  EXPECT_NE(focusWhileLocked, sample::kStart);
  EXPECT_EQ(focusAfter, sample::kStart);
}

// The window agrees to a session end before and after the hold and refuses during it. The one
// query made inside the block runs the callback once, hence a single refusal.
TEST_F(Win32BackendTest, TheDialogsWindowHoldsOffTheEndOfTheSessionWhileHeld) {
  sample::UpdateDlg dlg;
  bool before = false;
  bool held = true;
  bool after = false;
  int refusals = 0;
  std::thread worker;
  ui.OnShown([&](CDialog&) {
    worker = std::thread([&] {
      const win32ui::Window w = ui.Window(dlg);
      before = win32ui::AnswersSessionEnd(w);
      {
        // The named object keeps the hold for the length of the block; its destruction lifts it
        // before the next query.
        const auto hold = HoldSessionEnd(dlg, "サンプル ツール", "書き込み中です", [&] { ++refusals; });
        held = win32ui::AnswersSessionEnd(w);
      }
      after = win32ui::AnswersSessionEnd(w);
      win32ui::Click(w, sample::kExit);
    });
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  worker.join();
  EXPECT_TRUE(before);
  EXPECT_FALSE(held);
  EXPECT_EQ(refusals, 1);
  EXPECT_TRUE(after);
}

TEST_F(Win32BackendTest, TheDialogsOwnSystemMenuItemIsARealItemThatReachesIt) {
  sample::UpdateDlg dlg;
  struct {
    std::string text;
    // An empty optional equals neither true nor false, so a check that got no answer fails instead
    // of passing as disabled.
    std::optional<bool> enabled;
    std::optional<bool> greyed;
    std::optional<bool> afterCloseCameBack;
  } seen;
  // No worker is needed: the choice and the close press are only posted here, and the modal loop
  // handles them after the hook returns.
  ui.OnShown([&](CDialog&) {
    const win32ui::Window w = ui.Window(dlg);
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    menu->AppendMenu(MF_SEPARATOR);
    // Windows uses the low four bits of a system command itself and keeps ids from 0xF000 up for
    // its own items. 0x0100 has those bits clear and lies below that range.
    menu->AppendMenu(MF_STRING, 0x0100, "サポート用の情報を保存…");
    seen.text = win32ui::MenuItemText(w, 0x0100);
    seen.enabled = win32ui::MenuItemEnabled(w, 0x0100);
    win32ui::ChooseSysCommand(w, 0x0100); // reaches the dialog
    menu->EnableMenuItem(0x0100, MF_BYCOMMAND | MF_GRAYED);
    seen.greyed = win32ui::MenuItemEnabled(w, 0x0100);
    // Close removed and back: the system's menu anew, the item appended again.
    menu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
    // TRUE asks for the system menu to be reset. The appended item must return still greyed, which
    // is why the value read next is false and not empty.
    dlg.GetSystemMenu(TRUE);
    seen.afterCloseCameBack = win32ui::MenuItemEnabled(w, 0x0100);
    menu->EnableMenuItem(0x0100, MF_BYCOMMAND | MF_ENABLED);
    win32ui::PressCloseBox(w); // after the choice, in the order they were posted
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(seen.text, "サポート用の情報を保存…");
  EXPECT_EQ(seen.enabled, true);
  EXPECT_EQ(seen.greyed, false);
  EXPECT_EQ(seen.afterCloseCameBack, false);
  // Exactly one entry: the close press did not come through OnSysCommand as a second one.
  EXPECT_EQ(dlg.sysCommands, std::vector<UINT>{0x0100});
}

// The dialog is not busy, so OnCancel passes to the base class and DoModal returns IDCANCEL.
TEST_F(Win32BackendTest, CloseBoxEndsTheDialogWhenCloseIsEnabled) {
  sample::UpdateDlg dlg;
  ui.OnShown([&](CDialog&) { win32ui::PressCloseBox(ui.Window(dlg)); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

} // namespace
