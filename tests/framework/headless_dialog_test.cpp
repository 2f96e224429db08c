/*
 * Drives dialogs through a headless backend and checks what a user would see, what input does and
 * what the backend logs. A test builds a dialog, hands a callback to Drive under the template's
 * id, then calls DoModal, which runs that callback while the dialog is open. The callback sends
 * keys and clicks, and it ends the dialog itself, by input or by EndDialog. Once DoModal has
 * returned, the test reads the result, the logged events and the last state kept for the template.
 * Tables of cases cover the keyboard rules, and later tests cover the system menu, controls, text,
 * icons and save-file questions.
 */
#include "framework/headless/headless_backend.h"
#include "framework/message_box.h"
#include "sample_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = HeadlessEvent::Kind;

// GoogleTest builds a new fixture object for each test, so scripted callbacks and logged events do
// not carry over from one test to the next.
class HeadlessDialogTest : public tq::test::RuntimeDirTest {
protected:
  HeadlessBackend ui;
  // Declared after ui on purpose: members are destroyed in reverse order, so the scope ends while
  // the backend it refers to still exists.
  BackendScope scope{ui};
};

TEST_F(HeadlessDialogTest, InitialisationShowsTheTemplateThenWhatInitSet) {
  sample::UpdateDlg dlg;
  // Filled by assignment inside the callback, so the checks after DoModal see the dialog as it was
  // while open, not as it ended.
  DialogState during;
  // Only registers the callback, which must therefore come before DoModal. It captures locals by
  // reference, so they have to outlive the DoModal call.
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    during = d.state();
    d.Key(DialogKey::Escape);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);

  EXPECT_EQ(during.window.text, "サンプル ツール");
  EXPECT_EQ(during.Find(sample::kStatus)->text, "準備");
  EXPECT_EQ(during.Find(sample::kStart)->text, "アップデート開始"); // untouched template text
  EXPECT_FALSE(during.Find(sample::kSum)->visible);
  EXPECT_TRUE(during.Find(sample::kVersion)->visible);
  // ASSERT rather than EXPECT, because the next two checks dereference the icon.
  ASSERT_TRUE(during.Find(sample::kInfoIcon)->icon);
  EXPECT_EQ(during.Find(sample::kInfoIcon)->icon->source, IconImage::Source::System);
  EXPECT_EQ(during.Find(sample::kInfoIcon)->icon->id, IDI_INFORMATION);
  // TRUE from OnInitDialog: the first enabled, visible tab stop has the focus.
  EXPECT_EQ(during.focus, sample::kStart);
  EXPECT_EQ(during.close, SysMenuClose::Enabled);

  // The log: open with the template caption, the changes in order, the input, the end.
  std::vector<HeadlessEvent> events = ui.Events();
  // Stops here on a short log, since front() and back() on an empty vector are undefined. The dump
  // shows what was logged instead.
  ASSERT_GE(events.size(), 3u) << ui.Dump();
  EXPECT_EQ(events.front().kind, Kind::Open);
  EXPECT_EQ(events.front().text, "サンプル");
  EXPECT_EQ(events.back().kind, Kind::Destroy);
  EXPECT_EQ(events.back().value, IDCANCEL);
  std::vector<UiChange> texts = ui.Changes(ChangeKind::Text);
  // Only changes made after opening count as text changes: the caption and the status. Texts that
  // come from the template, such as the start button's, are not logged this way.
  ASSERT_EQ(texts.size(), 2u) << ui.Dump();
  // Control 0 stands for the dialog window itself, whose caption went from the template's text to
  // the one seen in during.
  EXPECT_EQ(texts[0].control, 0);
  EXPECT_EQ(texts[1].control, sample::kStatus);
  EXPECT_EQ(dlg.destroyCalls, 1);

  // Once destroyed, the window is gone: calls do nothing, the last state stays readable.
  EXPECT_EQ(dlg.GetDlgItem(sample::kStatus), nullptr);
  EXPECT_EQ(dlg.GetWindowText(), "");
  std::optional<DialogState> last = ui.LastState(sample::kUpdateTemplate.id);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Find(sample::kStatus)->text, "準備");
}

TEST_F(HeadlessDialogTest, InitReturningFalseLeavesTheFocusUnset) {
  sample::UpdateDlg dlg;
  dlg.initResult = FALSE;
  // Starts at a value that is not expected, so the check for 0 (no control has the focus) also
  // proves that the callback ran.
  int focus = -1;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    focus = d.Focus();
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  EXPECT_EQ(focus, 0);
}

TEST_F(HeadlessDialogTest, ClicksGoThroughTheTableAndOnlyToEnabledVisibleButtons) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    // Click answers whether the click was delivered to a button, not whether the handler did
    // anything with it; the busy case below depends on that difference.
    EXPECT_TRUE(d.Click(sample::kStart));
    EXPECT_EQ(dlg.starts, 1);

    dlg.GetDlgItem(sample::kStart)->EnableWindow(FALSE);
    EXPECT_FALSE(d.Click(sample::kStart));
    // Enabled again before it is hidden, so that the next refusal can come only from the button
    // being invisible.
    dlg.GetDlgItem(sample::kStart)->EnableWindow(TRUE);
    dlg.GetDlgItem(sample::kStart)->ShowWindow(SW_HIDE);
    EXPECT_FALSE(d.Click(sample::kStart));
    EXPECT_EQ(dlg.starts, 1);

    EXPECT_FALSE(d.Click(sample::kStatus)); // not a button
    EXPECT_FALSE(d.Click(4242));            // no such control

    dlg.m_bBusy = true;
    EXPECT_TRUE(d.Click(sample::kExit)); // the handler refuses while busy
    EXPECT_FALSE(d.Ended());
    dlg.m_bBusy = false;
    EXPECT_TRUE(d.Click(sample::kExit));
    EXPECT_TRUE(d.Ended());
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Both exit clicks reached the handler: the one refused while busy and the one that ended the
  // dialog.
  EXPECT_EQ(dlg.exits, 2);
}

// What each key and the close box do, by dialog and by the Close item.
struct KeyCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  bool agreement;
  // For the update dialog this state is set through the system menu before the key is sent. For
  // the agreement dialog it is only an expectation, as the test does not touch that menu.
  SysMenuClose close;
  DialogKey key; // AltF4 stands for the close box too
  bool ends;
  // Compared only when ends is true; rows that stay open carry 0 here as a filler.
  int result;
};

class KeyTest : public HeadlessDialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, EndsTheDialogOrNot) {
  const KeyCase& c = GetParam();
  sample::UpdateDlg update;
  sample::AgreementDlg agreement;
  // Without the cast the two operands would be unrelated class types and the conditional would not
  // compile. Both dialogs are built, but only the chosen one is run.
  CDialog& dlg = c.agreement ? static_cast<CDialog&>(agreement) : update;
  bool ended = false;
  bool closeBoxEnds = false;
  ui.Drive(dlg.Template().id, [&](HeadlessDialog& d) {
    if (!c.agreement) {
      CMenu* menu = dlg.GetSystemMenu(FALSE);
      // A failing ASSERT inside a lambda leaves the lambda only, not the whole test body.
      ASSERT_NE(menu, nullptr);
      if (c.close == SysMenuClose::Grayed) {
        menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      } else if (c.close == SysMenuClose::Removed) {
        menu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
      }
    }
    // Confirms the starting state before any input, so that a wrong Close item is not mistaken for
    // a wrong key result.
    EXPECT_EQ(d.CloseItem(), c.close);
    if (c.key == DialogKey::AltF4) {
      // The key is sent as well only if the close box left the dialog open. In the greyed and
      // removed rows both are therefore tried, and neither may end it.
      closeBoxEnds = d.Close(); // the caption's close box behaves like Alt+F4
      if (!d.Ended()) {
        d.Key(DialogKey::AltF4);
      }
    } else {
      d.Key(c.key);
    }
    ended = d.Ended();
    if (!ended) {
      // 99 is neither IDOK nor IDCANCEL, so getting it back from DoModal shows that the input did
      // not end the dialog. UpdateEnterDoesNothing, for example, leaves ended false and returns
      // 99.
      dlg.EndDialog(99);
    }
  });
  INT_PTR result = dlg.DoModal();
  EXPECT_EQ(ended, c.ends);
  EXPECT_EQ(result, c.ends ? c.result : 99);
  if (c.key == DialogKey::AltF4) {
    EXPECT_EQ(closeBoxEnds, c.ends);
  }
}

// The lambda at the end names each case, giving for instance
// Keys/KeyTest.EndsTheDialogOrNot/UpdateEscCancels, which can be used as a filter.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(
        // The update dialog: no default button, OnOK does nothing.
        KeyCase{"UpdateEnterDoesNothing", false, SysMenuClose::Enabled, DialogKey::Enter, false, 0},
        KeyCase{"UpdateEscCancels", false, SysMenuClose::Enabled, DialogKey::Escape, true, IDCANCEL},
        KeyCase{"UpdateAltF4Cancels", false, SysMenuClose::Enabled, DialogKey::AltF4, true, IDCANCEL},
        KeyCase{"UpdateAltF4GreyedDoesNothing", false, SysMenuClose::Grayed, DialogKey::AltF4, false, 0},
        KeyCase{"UpdateAltF4RemovedDoesNothing", false, SysMenuClose::Removed, DialogKey::AltF4, false, 0},
        KeyCase{"UpdateEscWithCloseGreyedStillCancels", false, SysMenuClose::Grayed, DialogKey::Escape, true,
                IDCANCEL},
        KeyCase{"UpdateSpacePressesFocusedStart", false, SysMenuClose::Enabled, DialogKey::Space, false, 0},
        // The agreement dialog: the default button is IDCANCEL, Close removed.
        KeyCase{"AgreementEnterPressesDefault", true, SysMenuClose::Removed, DialogKey::Enter, true,
                IDCANCEL},
        KeyCase{"AgreementEscCancels", true, SysMenuClose::Removed, DialogKey::Escape, true, IDCANCEL},
        KeyCase{"AgreementAltF4DoesNothing", true, SysMenuClose::Removed, DialogKey::AltF4, false, 0},
        KeyCase{"AgreementSpacePressesFocusedDefault", true, SysMenuClose::Removed, DialogKey::Space, true,
                IDCANCEL}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Enter presses the focused push button, else the default one, else IDOK;
// Tab and Shift+Tab walk the enabled, visible tab stops in template order.
struct KeyboardCase {
  const char* name;
  bool agreement;
  BOOL initResult; // update dialog: FALSE leaves the focus unset
  std::vector<DialogKey> keys;
  // Checked only when the dialog is still open; rows that end it hold 0 as a filler.
  int focus;  // after the keys
  // The callback passes the same 0 to EndDialog for a dialog left open, so one comparison with
  // DoModal's result serves both kinds of row.
  int result; // 0: still open
  // Stays 0 in the agreement rows, because the update dialog is built there but never run.
  int starts; // update dialog: start presses
};

class KeyboardTest : public HeadlessDialogTest, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(KeyboardTest, KeysMoveTheFocusAndPressButtons) {
  const KeyboardCase& c = GetParam();
  sample::UpdateDlg update;
  update.initResult = c.initResult;
  sample::AgreementDlg agreement;
  CDialog& dlg = c.agreement ? static_cast<CDialog&>(agreement) : update;
  int focus = -1;
  bool ended = false;
  ui.Drive(dlg.Template().id, [&](HeadlessDialog& d) {
    for (DialogKey key : c.keys) {
      // Keys left over after one has ended the dialog are not sent.
      if (!d.Ended()) {
        d.Key(key);
      }
    }
    focus = d.Focus();
    ended = d.Ended();
    if (!ended) {
      dlg.EndDialog(0);
    }
  });
  EXPECT_EQ(dlg.DoModal(), c.result);
  // Checked apart from the result, because a 0 from DoModal alone would not tell whether the keys
  // or the fallback EndDialog closed the dialog.
  EXPECT_EQ(ended, c.result != 0);
  if (c.result == 0) {
    EXPECT_EQ(focus, c.focus);
  }
  EXPECT_EQ(update.starts, c.starts);
}

using K = DialogKey;
// The agreement dialog starts on IDCANCEL and Tab goes to IDOK, then kText, then IDCANCEL again,
// so three Tabs wrap around and one Shift+Tab lands on kText. The update dialog has two stops,
// kStart and kExit; with no focus, Tab takes the first and Shift+Tab the last.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardTest,
    ::testing::Values(
        KeyboardCase{"AgreementEnterAtOnceDeclines", true, TRUE, {K::Enter}, 0, IDCANCEL, 0},
        KeyboardCase{"AgreementTabToAgreeThenEnterAgrees", true, TRUE, {K::Tab, K::Enter}, 0, IDOK, 0},
        KeyboardCase{"AgreementTabToTextThenEnterPressesDefault",
                     true,
                     TRUE,
                     {K::Tab, K::Tab, K::Enter},
                     0,
                     IDCANCEL,
                     0},
        KeyboardCase{"AgreementTabWrapsAround", true, TRUE, {K::Tab, K::Tab, K::Tab}, IDCANCEL, 0, 0},
        KeyboardCase{"AgreementShiftTabGoesBack", true, TRUE, {K::ShiftTab}, sample::kText, 0, 0},
        KeyboardCase{"AgreementSpaceOnAgree", true, TRUE, {K::Tab, K::Space}, 0, IDOK, 0},
        KeyboardCase{"UpdateEnterPressesFocusedStart", false, TRUE, {K::Enter}, sample::kStart, 0, 1},
        KeyboardCase{"UpdateTabToExitThenEnterExits", false, TRUE, {K::Tab, K::Enter}, 0, IDOK, 0},
        KeyboardCase{"UpdateNoFocusEnterDoesNothing", false, FALSE, {K::Enter}, 0, 0, 0},
        KeyboardCase{"UpdateNoFocusTabGoesToFirstStop", false, FALSE, {K::Tab}, sample::kStart, 0, 0},
        KeyboardCase{
            "UpdateNoFocusShiftTabGoesToLastStop", false, FALSE, {K::ShiftTab}, sample::kExit, 0, 0}),
    [](const ::testing::TestParamInfo<KeyboardCase>& info) { return std::string(info.param.name); });

TEST_F(HeadlessDialogTest, TabSkipsDisabledAndHiddenButtonsAndEnterSkipsADisabledFocus) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    // The steps below assume this start, so there is no point in going on without it.
    ASSERT_EQ(d.Focus(), sample::kStart);
    dlg.GetDlgItem(sample::kExit)->EnableWindow(FALSE);
    d.Key(DialogKey::Tab);
    EXPECT_EQ(d.Focus(), sample::kStart); // the only stop left
    // A focused button that was disabled is not pressed; the update dialog
    // has no default button and OnOK does nothing.
    dlg.GetDlgItem(sample::kStart)->EnableWindow(FALSE);
    EXPECT_EQ(dlg.DefaultButton(), 0);
    // With the focused button disabled and no default button, Enter falls through to OnOK. The
    // start count proves that the disabled button was not pressed on the way.
    d.Key(DialogKey::Enter);
    EXPECT_EQ(dlg.starts, 0);
    EXPECT_FALSE(d.Ended());
    // Exit is enabled before it is hidden, so only its visibility keeps it from being a tab stop.
    // Start is still disabled, which leaves Tab with nowhere to go.
    dlg.GetDlgItem(sample::kExit)->EnableWindow(TRUE);
    dlg.GetDlgItem(sample::kExit)->ShowWindow(SW_HIDE);
    d.Key(DialogKey::Tab);
    EXPECT_EQ(d.Focus(), 0); // the disabled button lost it, and no stop is left to take it
    d.Key(DialogKey::Escape);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// As on the system's dialogs: a control disabled or hidden while it has the
// focus loses it, so that moving the focus back to it reaches the window.
TEST_F(HeadlessDialogTest, AControlThatGoesLosesTheFocusAndGotoGivesItBack) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    CWnd* start = dlg.GetDlgItem(sample::kStart);
    // Each round restores the button before it finishes, so the hidden case starts from the same
    // enabled, visible button as the disabled one.
    for (const bool hide : {false, true}) {
      SCOPED_TRACE(hide ? "hidden" : "disabled");
      dlg.GotoDlgCtrl(start);
      ASSERT_EQ(d.Focus(), sample::kStart);
      hide ? start->ShowWindow(SW_HIDE) : start->EnableWindow(FALSE);
      EXPECT_EQ(d.Focus(), 0);
      hide ? start->ShowWindow(SW_SHOW) : start->EnableWindow(TRUE);
      // Making the control usable again does not return the focus; that takes an explicit move.
      EXPECT_EQ(d.Focus(), 0);
      // Drops the focus changes logged so far, so the count below covers only the GotoDlgCtrl call
      // that follows.
      ui.ClearEvents();
      dlg.GotoDlgCtrl(start);
      EXPECT_EQ(d.Focus(), sample::kStart);
      EXPECT_EQ(ui.Changes(ChangeKind::Focus, sample::kStart).size(), 1u) << "the window is told";
    }
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
}

TEST_F(HeadlessDialogTest, AgreementButtonsAndText) {
  sample::AgreementDlg dlg;
  ui.Drive(sample::kAgreementTemplate.id, [&](HeadlessDialog& d) {
    EXPECT_EQ(d.Text(IDOK), "同意する");
    EXPECT_EQ(d.Text(IDCANCEL), "同意しない");
    EXPECT_EQ(d.Text(sample::kText), "一行目\r\n二行目");
    EXPECT_EQ(d.Text(sample::kHint), "");
    // The focus starts on the declining button, so Enter or Space pressed at once declines.
    EXPECT_EQ(d.Focus(), IDCANCEL);
    EXPECT_TRUE(d.Click(IDOK)); // the framework's OnOK: ends with IDOK
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(HeadlessDialogTest, SystemMenuCloseItem) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // EnableMenuItem answers the state before the call, which is why greying an enabled item
    // yields MF_ENABLED and the reverse call yields MF_GRAYED.
    EXPECT_EQ(menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Grayed);
    EXPECT_EQ(menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Enabled);
    EXPECT_EQ(menu->EnableMenuItem(0xF020, MF_BYCOMMAND | MF_GRAYED), kNoMenuItem); // no such item
    // By position the number is taken as an index and not as a command id, so it matches no item
    // and Close keeps its state.
    EXPECT_EQ(menu->EnableMenuItem(SC_CLOSE, MF_BYPOSITION | MF_GRAYED), kNoMenuItem);

    EXPECT_TRUE(menu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND));
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Removed);
    EXPECT_FALSE(menu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND));
    // A removed item cannot be enabled back into existence; only the revert below restores it.
    EXPECT_EQ(menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), kNoMenuItem);
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Removed);

    // Reverting hands back no menu, so its effect is checked through CloseItem.
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr); // revert: Close is back
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Enabled);
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  std::vector<UiChange> changes = ui.Changes(ChangeKind::SysMenuClose);
  std::vector<SysMenuClose> states;
  for (const UiChange& c : changes) {
    states.push_back(static_cast<SysMenuClose>(c.value));
  }
  // Four entries for the four calls that changed something. The calls that found no item,
  // including the second removal, leave no trace.
  EXPECT_EQ(states, (std::vector<SysMenuClose>{SysMenuClose::Grayed, SysMenuClose::Enabled,
                                               SysMenuClose::Removed, SysMenuClose::Enabled}));
}

TEST_F(HeadlessDialogTest, DialogWithoutSystemMenuHasNoCloseItem) {
  static constexpr DlgItemTemplate kItems[] = {
      {IDOK, CtlKind::DefPushButton, {10, 10, 50, 14}, "OK", ctl::kTabStop}};
  // The style has a caption but no system menu, so GetSystemMenu gives null and the close box does
  // nothing. Enter still works and ends the dialog through its OK button.
  static constexpr DlgTemplate kPlain{950, 100, 40, "MS Shell Dlg", 8, "plain", dlgstyle::kCaption, kItems};
  CDialog dlg(kPlain);
  ui.Drive(kPlain.id, [&](HeadlessDialog& d) {
    EXPECT_EQ(dlg.GetSystemMenu(FALSE), nullptr);
    EXPECT_FALSE(d.Close());
    d.Key(DialogKey::Enter);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(HeadlessDialogTest, ProgressBarKeepsItsRange) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    int lower = -1;
    int upper = -1;
    dlg.m_progress.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    // SetPos returns the previous position and clamps the new one to the range. From 0, setting 40
    // returns 0; 40 again returns 40; 150 is stored as 100 and returns 40; -5 is stored as 0 and
    // returns 100.
    EXPECT_EQ(dlg.m_progress.SetPos(40), 0);
    EXPECT_EQ(dlg.m_progress.SetPos(40), 40);
    EXPECT_EQ(dlg.m_progress.SetPos(150), 40);
    EXPECT_EQ(d.Pos(sample::kProgress), 100);
    EXPECT_EQ(dlg.m_progress.SetPos(-5), 100);
    EXPECT_EQ(dlg.m_progress.GetPos(), 0);
    // A new range pulls the position inside it: 0 lies below 10, so it becomes 10, and this is
    // logged as a progress change too.
    dlg.m_progress.SetRange(10, 20);
    EXPECT_EQ(dlg.m_progress.GetPos(), 10);
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  // A position set again unchanged is not a change.
  std::vector<int> positions;
  for (const UiChange& c : ui.Changes(ChangeKind::Progress, sample::kProgress)) {
    positions.push_back(c.value);
  }
  EXPECT_EQ(positions, (std::vector<int>{40, 100, 0, 10}));
}

TEST_F(HeadlessDialogTest, TextGettersCopyWithinTheBuffer) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    dlg.SetDlgItemTextA(sample::kVersion, "1.23");
    // Filled with a visible character, so that a missing terminator would show up in the string
    // comparison.
    char small[3] = {'x', 'x', 'x'};
    // The size includes the terminator and the result does not: of the four characters in 1.23, a
    // buffer of three takes two and a null, and 2 is returned.
    EXPECT_EQ(dlg.GetDlgItemTextA(sample::kVersion, small, sizeof small), 2);
    EXPECT_STREQ(small, "1.");
    char big[16];
    EXPECT_EQ(dlg.GetDlgItem(sample::kVersion)->GetWindowTextA(big, sizeof big), 4);
    EXPECT_STREQ(big, "1.23");
    EXPECT_EQ(dlg.GetDlgItem(sample::kVersion)->GetWindowTextLength(), 4);
    // An unknown control gives length 0 and still writes an empty string, so the old 1.23 does not
    // stay behind in the buffer.
    EXPECT_EQ(dlg.GetDlgItemTextA(4242, big, sizeof big), 0);
    EXPECT_STREQ(big, "");
    // A null text is accepted and clears the control.
    dlg.SetDlgItemTextA(sample::kVersion, nullptr);
    EXPECT_EQ(d.Text(sample::kVersion), "");
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
}

// What a control or a box shows of outside text (a scanner's answer, a
// path) cannot reorder or hide the rest; line ends stay for the window.
TEST_F(HeadlessDialogTest, ControlsAndBoxesShowOutsideTextInert) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    // The two direction controls and the escape character each become one question mark, however
    // many bytes they take. The rest of the escape sequence stays as ordinary text, and so does
    // the line end.
    dlg.SetDlgItemTextA(sample::kVersion, "V16\u202E \x1b[2J\r\nS/N\u2066");
    EXPECT_EQ(d.Text(sample::kVersion), "V16? ?[2J\r\nS/N?");
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  // Called after the dialog has closed and without an owner window. Text and caption are both
  // filtered: the escape and the bell in the caption each turn into a question mark.
  MessageBoxA(nullptr, "パス /tmp/\u202Etxt.exe\r\n次の行", "\x1b]0;x\x07", MB_OK);
  const std::vector<HeadlessEvent> boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "パス /tmp/?txt.exe\r\n次の行");
  EXPECT_EQ(boxes[0].caption, "?]0;x?");
}

TEST_F(HeadlessDialogTest, GetDlgItemGivesObjectsOfTheControlsKind) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    EXPECT_STREQ(dlg.GetDlgItem(sample::kProgress)->GetRuntimeClass()->m_lpszClassName, "CProgressCtrl");
    EXPECT_STREQ(dlg.GetDlgItem(sample::kVersion)->GetRuntimeClass()->m_lpszClassName, "CEdit");
    EXPECT_STREQ(dlg.GetDlgItem(sample::kStatus)->GetRuntimeClass()->m_lpszClassName, "CStatic");
    EXPECT_STREQ(dlg.GetDlgItem(sample::kStart)->GetRuntimeClass()->m_lpszClassName, "CButton");
    // Repeated lookups give the same object, so callers can compare the pointers, as the focus
    // test does with SetFocus's result.
    EXPECT_EQ(dlg.GetDlgItem(sample::kStart), dlg.GetDlgItem(sample::kStart));
    EXPECT_EQ(dlg.GetDlgItem(sample::kStart)->GetDlgItem(sample::kExit),
              nullptr); // controls have no children
    // The bound member and the looked-up object are the same control.
    static_cast<CProgressCtrl*>(dlg.GetDlgItem(sample::kProgress))->SetPos(33);
    // The position set through the looked-up object is read back through the member, so the two
    // share one state.
    EXPECT_EQ(dlg.m_progress.GetPos(), 33);
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
}

TEST_F(HeadlessDialogTest, FocusMovesAndSetFocusAnswersThePreviousHolder) {
  sample::UpdateDlg dlg;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    CWnd* start = dlg.GetDlgItem(sample::kStart);
    CWnd* exit = dlg.GetDlgItem(sample::kExit);
    EXPECT_EQ(exit->SetFocus(), start);
    EXPECT_EQ(d.Focus(), sample::kExit);
    dlg.GotoDlgCtrl(start);
    EXPECT_EQ(d.Focus(), sample::kStart);
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  std::vector<int> focus;
  for (const UiChange& c : ui.Changes(ChangeKind::Focus)) {
    focus.push_back(c.control);
  }
  // The first entry is the focus given at initialisation, before the callback ran; the other two
  // come from SetFocus and GotoDlgCtrl.
  EXPECT_EQ(focus, (std::vector<int>{sample::kStart, sample::kExit, sample::kStart}));
}

TEST_F(HeadlessDialogTest, WindowIconsBigAndSmall) {
  sample::UpdateDlg dlg;
  const std::vector<std::uint8_t> bytes{0, 0, 1, 0};
  HICON icon = LoadIconFromBytes(128, bytes);
  ASSERT_TRUE(icon);
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    EXPECT_EQ(dlg.SetIcon(icon, TRUE), nullptr);
    // Null again although the big icon is already set: the two sizes are held separately, and each
    // call answers the previous icon of its own size.
    EXPECT_EQ(dlg.SetIcon(icon, FALSE), nullptr);
    EXPECT_EQ(dlg.GetIcon(TRUE), icon);
    EXPECT_EQ(d.state().smallIcon, icon);
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  std::vector<UiChange> changes = ui.Changes(ChangeKind::WindowIcon);
  ASSERT_EQ(changes.size(), 2u);
  // The flag repeats SetIcon's second argument: true for the big icon, false for the small one.
  EXPECT_TRUE(changes[0].flag);
  EXPECT_FALSE(changes[1].flag);
  EXPECT_EQ(changes[1].icon->id, 128);
}

TEST_F(HeadlessDialogTest, IconLoading) {
  // An unknown system icon and an empty byte list both give a null handle instead of a placeholder
  // image.
  EXPECT_EQ(LoadIcon(nullptr, 12345), nullptr);
  EXPECT_EQ(LoadIconFromBytes(128, {}), nullptr);
  HICON info = LoadIcon(nullptr, IDI_INFORMATION);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->source, IconImage::Source::System);
}

TEST_F(HeadlessDialogTest, UnboundControlsAndDialogsNotRunningDoNothing) {
  // Bound to no dialog, so there is no window to hold the text and it reads back empty.
  CEdit loose;
  loose.SetWindowTextA("x");
  EXPECT_EQ(loose.GetWindowText(), "");
  EXPECT_FALSE(loose.IsWindow());
  EXPECT_FALSE(loose.EnableWindow(FALSE));

  sample::UpdateDlg dlg; // never run
  EXPECT_EQ(dlg.GetDlgItem(sample::kStart), nullptr);
  EXPECT_EQ(dlg.GetSystemMenu(FALSE), nullptr);
  EXPECT_FALSE(dlg.IsWindowEnabled());
  // None of the calls above reached the backend, so not a single event was logged.
  EXPECT_TRUE(ui.Events().empty());
}

// Has no BackendScope, unlike the other fixtures, so that a dialog can be run with no backend
// installed.
class NoBackendTest : public tq::test::RuntimeDirTest {};

TEST_F(NoBackendTest, ADialogFailsToOpen) {
  // Makes sure that no backend is still installed from an earlier test in the same process.
  ASSERT_EQ(CurrentBackend(), nullptr);
  sample::UpdateDlg dlg;
  // Failure to open is reported as -1, which is distinct from IDOK and IDCANCEL, and a dialog that
  // never opened gets no destroy call either.
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_EQ(dlg.destroyCalls, 0);
}

} // namespace

namespace {

// The system menu's own items: appended below Close, sent to OnSysCommand
// when chosen, greyed like Close.
class SystemMenuItems : public tq::test::RuntimeDirTest {
protected:
  HeadlessBackend ui;
  BackendScope scope{ui};
};

TEST_F(SystemMenuItems, OnlyCommandIdsOfTheProgramsRangeAreAppended) {
  sample::UpdateDlg dlg;
  // Keeps each label beside its answer, so a failed comparison prints which case went wrong.
  std::vector<std::pair<std::string, BOOL>> appended;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    CMenu* menu = d.dialog().GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // The order matters, because the repeated id must come after its first use. 0x0100 is 256, a
    // multiple of 16, while 0x0101 leaves 1 and is refused. SC_CLOSE is a multiple of 16 too, so
    // it is refused for its range.
    const struct {
      std::string what;
      UINT flags;
      UINT id;
    } cases[] = {
        {"separator", MF_SEPARATOR, 0},
        {"item", MF_STRING, 0x0100},
        {"greyed item", MF_STRING | MF_GRAYED, 0x0200},
        {"same id again", MF_STRING, 0x0100},
        {"not a multiple of 16", MF_STRING, 0x0101},
        {"the system's range", MF_STRING, SC_CLOSE},
        {"zero", MF_STRING, 0},
    };
    for (const auto& c : cases) {
      appended.emplace_back(c.what, menu->AppendMenu(c.flags, c.id, ("項目 " + c.what).c_str()));
    }
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  EXPECT_EQ(appended, (std::vector<std::pair<std::string, BOOL>>{{"separator", TRUE},
                                                                 {"item", TRUE},
                                                                 {"greyed item", TRUE},
                                                                 {"same id again", FALSE},
                                                                 {"not a multiple of 16", FALSE},
                                                                 {"the system's range", FALSE},
                                                                 {"zero", FALSE}}));
  const std::optional<DialogState> last = ui.LastState(sample::kUpdateTemplate.id);
  ASSERT_TRUE(last);
  // Only the accepted entries are kept, in the order they were appended: the separator with id 0,
  // the item and the greyed item.
  ASSERT_EQ(last->menuItems.size(), 3u);
  EXPECT_EQ(last->menuItems[0].id, 0u);
  EXPECT_EQ(last->menuItems[1].id, 0x0100u);
  EXPECT_EQ(last->menuItems[1].text, "項目 item");
  EXPECT_TRUE(last->menuItems[1].enabled);
  EXPECT_FALSE(last->menuItems[2].enabled);
  // One change for each accepted append; the four refused ones log nothing.
  EXPECT_EQ(ui.Changes(ChangeKind::SysMenuItem).size(), 3u) << ui.Dump();
}

TEST_F(SystemMenuItems, AChosenItemReachesTheDialogUnlessGreyedOrMissing) {
  sample::UpdateDlg dlg;
  std::vector<bool> chosen;
  UINT previous = 0;
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    CMenu* menu = d.dialog().GetSystemMenu(FALSE);
    menu->AppendMenu(MF_STRING, 0x0100, "保存");
    // SysCommand answers whether the choice was delivered, so the list of answers shows which
    // attempts were stopped by greying or by a missing id.
    chosen.push_back(d.SysCommand(0x0100));
    previous = menu->EnableMenuItem(0x0100, MF_BYCOMMAND | MF_GRAYED);
    chosen.push_back(d.SysCommand(0x0100)); // greyed
    chosen.push_back(d.SysCommand(0x0200)); // not there
    menu->EnableMenuItem(0x0100, MF_BYCOMMAND | MF_ENABLED);
    chosen.push_back(d.SysCommand(0x0100));
    // Choosing Close ends the dialog with IDCANCEL, so this callback needs no Escape at its end.
    chosen.push_back(d.SysCommand(SC_CLOSE)); // Close closes as it always did
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(chosen, (std::vector<bool>{true, false, false, true, true}));
  EXPECT_EQ(previous, MF_ENABLED);
  // Two deliveries for five attempts: the first and the fourth. The greyed and missing ids never
  // arrived, and Close is not recorded here.
  EXPECT_EQ(dlg.sysCommands, (std::vector<UINT>{0x0100, 0x0100}));
  // An id that is no appended item is not Close's state either.
  EXPECT_EQ(ui.LastState(sample::kUpdateTemplate.id)->close, SysMenuClose::Enabled);
}

TEST_F(SystemMenuItems, SaveFileDialogsTakeTheScriptedAnswersThenCancel) {
  sample::UpdateDlg dlg;
  std::vector<std::optional<std::string>> answers;
  // One answer is queued for two questions. The first question uses it up, and the second finds
  // none and counts as cancelled, which is returned as an empty optional.
  ui.AnswerSaveFile(std::string("/tmp/chosen.zip"));
  ui.Drive(sample::kUpdateTemplate.id, [&](HeadlessDialog& d) {
    const SaveFileAsk ask{"保存", "", "b.zip", "情報", "*.zip"};
    answers.push_back(CurrentBackend()->AskSaveFile(d.dialog(), ask));
    answers.push_back(CurrentBackend()->AskSaveFile(d.dialog(), ask));
    d.Key(DialogKey::Escape);
  });
  dlg.DoModal();
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"/tmp/chosen.zip", std::nullopt}));
  const std::vector<HeadlessEvent> asked = ui.Events(HeadlessEvent::Kind::SaveFile);
  ASSERT_EQ(asked.size(), 2u);
  // Both questions are logged with title, suggested name and outcome, so a cancelled one can be
  // told from one that was never asked.
  EXPECT_EQ(asked[0].Describe(), "[902] save-file \"保存\" \"b.zip\" -> \"/tmp/chosen.zip\"");
  EXPECT_EQ(asked[1].Describe(), "[902] save-file \"保存\" \"b.zip\" -> cancel");
}

} // namespace
