/*
 * Runs dialogs and message boxes on real Qt widgets, drawn offscreen, and checks layout, keys,
 * focus, modality and the size and place of boxes. One environment object holds the backend that
 * the fixtures share. DoModal and MessageBoxA block, so the tests act from inside them: a handler
 * given to OnShown runs when a dialog's window appears, and short timers look for an open box,
 * check it and press a button. The handlers capture test locals by reference, so each test that
 * sets one clears it with OnShown(nullptr) before it ends.
 */
#include "framework/qt/qt_backend.h"
#include "framework/qt/qt_message_box.h"
#include "framework/qt/qt_window.h"
#include "sample_dialogs.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// One application for the whole program, on the offscreen platform; gone
// before the program ends.
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Has to come before the backend is built, because Qt picks its platform plugin when the
    // application object is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = std::make_unique<QtBackend>(argc, argv);
  }
  // Reset here and not left to static destruction, which would run only after main has returned.
  void TearDown() override { backend.reset(); }

  static inline std::unique_ptr<QtBackend> backend;

private:
  // argc and argv are members because QApplication keeps referring to them for as long as it
  // lives. The name sits in an array since argv needs writable characters.
  int argc = 1;
  char name[32] = "framework_qt_dialog_test";
  char* argv[2] = {name, nullptr};
};
// Registered during static initialisation, before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Valid only between the environment's SetUp and TearDown. Fixtures are constructed within that
// span, so they can bind a reference to it.
QtBackend& Backend() {
  return *QtEnvironment::backend;
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  // sendEvent delivers straight to the target and returns once the key is handled, so callers can
  // check the effect on the next line. No release event follows.
  QApplication::sendEvent(target, &press);
}

void SaveScreenshot(QWidget* window, const char* name) {
  QDir().mkpath(QStringLiteral(TQ_SCREENSHOT_DIR));
  // TQ_SCREENSHOT_DIR must be a string literal, as it is joined to the pattern at compile time.
  EXPECT_TRUE(window->grab().save(QStringLiteral(TQ_SCREENSHOT_DIR "/%1").arg(QString::fromUtf8(name))));
}

// Base units measured here the way the dialog manager measures them.
void ExpectedBaseUnits(const char* family, int pixelSize, int& cx, int& cy) {
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(pixelSize);
  QFontMetrics fm(font);
  int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Averages 52 letters, rounded to nearest. A width of 338 gives 338 / 26 = 13, twice the
  // average, and (13 + 1) / 2 = 7 for 6.5.
  cx = (width / 26 + 1) / 2;
  cy = fm.height();
}

QRect Expected(const DlgRect& r, int cx, int cy) {
  // Template units are quarters of cx across and eighths of cy down. Adding c / 2 rounds to
  // nearest: 7 units at cx 6 give (42 + 2) / 4 = 11 for 10.5.
  auto mul = [](int a, int b, int c) { return (a * b + c / 2) / c; };
  return QRect(mul(r.x, cx, 4), mul(r.y, cy, 8), mul(r.cx, cx, 4), mul(r.cy, cy, 8));
}

// Recomputes each rectangle from the template and compares it with the real widget. A failed
// ASSERT leaves only this function; the calling handler carries on.
void ExpectLaidOutFromTemplate(QtBackend& ui, CDialog& dlg, int pixelSize) {
  const DlgTemplate& tpl = dlg.Template();
  int cx = 0;
  int cy = 0;
  ExpectedBaseUnits("IPAPGothic", pixelSize, cx, cy);
  ASSERT_GT(cx, 3);
  ASSERT_GT(cy, 8);
  QWidget* window = ui.Window(dlg);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), Expected(DlgRect{0, 0, tpl.cx, tpl.cy}, cx, cy).size());
  // Qt silently substitutes a missing font, and every measurement here would then come from the
  // wrong one. QFontInfo tells which font is really used.
  EXPECT_TRUE(QFontInfo(window->font()).family().contains(QStringLiteral("IPA")))
      << QFontInfo(window->font()).family().toStdString();
  for (const DlgItemTemplate& item : tpl.items) {
    // -1 does not identify one item, so such items cannot be looked up by id.
    if (item.id == -1) {
      continue;
    }
    QWidget* w = ui.ControlWidget(dlg, item.id);
    ASSERT_NE(w, nullptr) << item.id;
    QRect want = Expected(item.rect, cx, cy);
    if (item.kind == CtlKind::StaticIcon) {
      EXPECT_EQ(w->pos(), want.topLeft()) << item.id; // sized to the icon
    } else {
      EXPECT_EQ(w->geometry(), want) << item.id;
    }
    EXPECT_TRUE(window->rect().contains(w->geometry())) << item.id;
  }
}

class QtDialogTest : public tq::test::RuntimeDirTest {
protected:
  // The same backend serves all tests, so a handler left set in one would still be there in the
  // next.
  QtBackend& ui = Backend();
  BackendScope scope{ui};
  // A backstop: a dialog still open after this long is ended with -99.
  void Backstop(CDialog& dlg) {
    // DoModal then returns -99, which no test expects, so a stuck dialog shows up as a failed
    // comparison.
    QTimer::singleShot(20000, qApp, [&dlg] {
      if (!dlg.IsModalEnded()) {
        dlg.EndDialog(-99);
      }
    });
  }
};

TEST_F(QtDialogTest, UpdateDialogLaidOutKeysAndWorker) {
  sample::UpdateDlg dlg;
  Backstop(dlg);
  std::thread worker;
  std::atomic<bool> workerDone{false};
  std::atomic<int> boxAnswer{0};
  dlg.onStart = [&](sample::UpdateDlg& d) {
    worker = std::thread([&] {
      d.GetDlgItem(sample::kExit)->EnableWindow(FALSE);
      d.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      d.m_bBusy = true;
      // Ends at 60, the value the bar must show while the box is up.
      for (int i = 0; i <= 60; i += 5) {
        d.m_progress.SetPos(i);
      }
      d.SetDlgItemTextA(sample::kStatus, "ファームウェア１をダウンロード中");
      // The worker stays blocked here until the box is answered, so Close is still greyed and
      // m_bBusy still set while the timer below makes its checks.
      boxAnswer = MessageBoxA(&d, "アップデートを続けますか。\n二行目", "サンプル",
                              MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
      d.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      d.GetDlgItem(sample::kExit)->EnableWindow(TRUE);
      d.m_bBusy = false;
      // Set after Close is enabled again, because the finish timer takes it as leave to send
      // Alt+F4.
      workerDone = true;
    });
  };
  bool boxWasWindowModal = false;
  std::string boxText;
  QPoint windowPos;
  int shown = 0;
  // Runs inside DoModal on the dialog's thread. The worker's calls wait until it has returned to
  // the event loop.
  ui.OnShown([&](CDialog&, QWidget* window) {
    ++shown;
    ExpectLaidOutFromTemplate(ui, dlg, 12);
    auto* status = qobject_cast<QLabel*>(ui.ControlWidget(dlg, sample::kStatus));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), "準備");
    auto* label = qobject_cast<QLabel*>(ui.ControlWidget(dlg, sample::kLabel));
    EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    auto* version = qobject_cast<QLineEdit*>(ui.ControlWidget(dlg, sample::kVersion));
    EXPECT_TRUE(version->isReadOnly());
    // Masked, since the alignment may also carry vertical flags.
    EXPECT_EQ(version->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(ui.ControlWidget(dlg, sample::kSum)->isVisible());
    EXPECT_FALSE(qobject_cast<QLabel*>(ui.ControlWidget(dlg, sample::kInfoIcon))->pixmap().isNull());
    EXPECT_NE(qobject_cast<QGroupBox*>(ui.ControlWidget(dlg, sample::kGroup)), nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "サンプル ツール");
    windowPos = window->pos();
    dlg.SetDlgItemTextA(sample::kVersion, "1.00");
    SaveScreenshot(window, "sample_update.png");

    // Focus given by the user is the dialog's focus (offscreen, no window
    // manager activates the window).
    QApplication::setActiveWindow(window);
    EXPECT_EQ(dlg.State().focus, sample::kStart);
    // Checks both directions: focus moved in Qt must reach the dialog's state, and SetFocus on the
    // dialog's side must move Qt's focus. SetFocus returns the control that had the focus before,
    // here the exit button.
    ui.ControlWidget(dlg, sample::kExit)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dlg.State().focus, sample::kExit);
    EXPECT_EQ(dlg.GetDlgItem(sample::kStart)->SetFocus(), dlg.GetDlgItem(sample::kExit));
    EXPECT_TRUE(ui.ControlWidget(dlg, sample::kStart)->hasFocus());

    // Enter on the focused start button: the worker greys Close and the exit
    // button, fills the bar and asks.
    SendKey(window, Qt::Key_Return);
    EXPECT_EQ(dlg.starts, 1);
    // The box can open only after this handler returns, so a timer has to look for it. As a child
    // of the window it is deleted along with it.
    QTimer* poll = new QTimer(window);
    // window and poll are copied because they belong to this handler and are gone when the timer
    // fires. The rest are locals of the test, which outlive DoModal.
    QObject::connect(poll, &QTimer::timeout, window, [&, window, poll] {
      auto* box = dynamic_cast<MessageBoxWindow*>(QApplication::activeModalWidget());
      // No box yet: try again in 5 ms.
      if (box == nullptr) {
        return;
      }
      // Stopped first, so that the checks and the click are not repeated.
      poll->stop();
      boxWasWindowModal = box->windowModality() == Qt::WindowModal && box->parentWidget() == window;
      boxText = box->text().toStdString();
      // The window stays where it was while Close is greyed.
      EXPECT_EQ(window->pos(), windowPos);
      // While the box is up, the dialog shows the worker's state and refuses to close.
      EXPECT_EQ(qobject_cast<QProgressBar*>(ui.ControlWidget(dlg, sample::kProgress))->value(), 60);
      EXPECT_FALSE(ui.ControlWidget(dlg, sample::kExit)->isEnabled());
      EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
      // Neither way of closing may get through while the item is greyed and the box is open.
      window->close();
      SendKey(window, Qt::Key_F4, Qt::AltModifier);
      EXPECT_FALSE(dlg.IsModalEnded());
      SaveScreenshot(box, "sample_box.png");
      box->defaultButton()->click(); // Cancel is the default
    });
    poll->start(5);
  });
  // Not a child of the window, unlike poll, so the test can delete it itself after DoModal, when
  // the window is gone.
  QTimer* finish = new QTimer(qApp);
  QObject::connect(finish, &QTimer::timeout, qApp, [&, finish] {
    if (!workerDone) {
      return;
    }
    finish->stop();
    QWidget* window = ui.Window(dlg);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    SendKey(window, Qt::Key_F4, Qt::AltModifier); // Close enabled again: ends the dialog
  });
  finish->start(5);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  delete finish;
  // Joined only now: while the worker was running, its calls needed the loop inside DoModal.
  worker.join();
  // Greying and enabling Close changes the window's flags, yet the window must count as shown only
  // once.
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(boxWasWindowModal);
  EXPECT_EQ(boxText, "アップデートを続けますか。\n二行目");
  EXPECT_EQ(boxAnswer.load(), IDCANCEL);
  // The widgets go with the end of the modal loop, so pointers to them must not be kept past
  // DoModal.
  EXPECT_EQ(ui.Window(dlg), nullptr);
  ui.OnShown(nullptr);
}

TEST_F(QtDialogTest, AgreementDialogDefaultButtonAndRemovedClose) {
  sample::AgreementDlg dlg;
  std::string body;
  // Builds 30 lines ending in CR LF. Every third one, 3 to 30, gets a long tail that has to wrap;
  // the last line, added below, has no line end.
  for (int i = 1; i <= 30; ++i) {
    body += "第" + std::to_string(i) + "条　本ソフトウェアの使用条件は、以下のとおりとします。" +
            (i % 3 == 0 ? "この行は長いので、テキストボックスの幅に収まらず、次の行に折り返して表示されること"
                          "を確かめます。"
                        : "") +
            "\r\n";
  }
  body += "最後の行";
  dlg.body = body;
  Backstop(dlg);
  int shown = 0;
  ui.OnShown([&](CDialog&, QWidget* window) {
    ++shown;
    // This dialog is measured at 11 pixels, the update dialog at 12.
    ExpectLaidOutFromTemplate(ui, dlg, 11);
    auto* edit = qobject_cast<QPlainTextEdit*>(ui.ControlWidget(dlg, sample::kText));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The CR LF pairs must arrive as single line feeds: the last line follows a bare one, and no
    // CR is left over.
    EXPECT_TRUE(edit->toPlainText().endsWith(QStringLiteral("\n最後の行")));
    EXPECT_FALSE(edit->toPlainText().contains(QChar('\r')));
    auto* cancel = qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDCANCEL));
    // The refusing button is the default, so a careless Enter does not agree.
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_EQ(cancel->text().toStdString(), "同意しない");
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    SaveScreenshot(window, "sample_agreement.png");
    window->close(); // Close removed: nothing
    SendKey(window, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(dlg.IsModalEnded());
    SendKey(edit, Qt::Key_Return); // Enter in the text box presses the default button
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(shown, 1);

  // The same dialog object is run again. Each DoModal builds new widgets, so the handler looks its
  // button up afresh.
  ui.OnShown([&](CDialog&, QWidget*) { qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDOK))->click(); });
  EXPECT_EQ(dlg.DoModal(), IDOK);

  ui.OnShown([&](CDialog&, QWidget* window) { SendKey(window, Qt::Key_Escape); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ui.OnShown(nullptr);
}

TEST_F(QtDialogTest, BoxWithoutOwnerIsApplicationModal) {
  bool checked = false;
  // Started before MessageBoxA, which blocks in its own event loop; only a timer can reach the box
  // from there.
  QTimer* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, qApp, [&, poll] {
    auto* box = dynamic_cast<MessageBoxWindow*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      return;
    }
    poll->stop();
    // An OK box has no cancel button, and the focus starts on OK.
    checked = box->windowModality() == Qt::ApplicationModal &&
              box->windowTitle() == QStringLiteral("キャプション") && box->cancelButton() == nullptr &&
              box->focusWidget() == box->okButton();
    SendKey(box, Qt::Key_Escape); // an OK box closed any way answers OK
  });
  poll->start(5);
  EXPECT_EQ(MessageBoxA(nullptr, "常駐のアシスタントを終了してから、\nツールを実行してください。",
                        "キャプション", MB_ICONINFORMATION),
            IDOK);
  delete poll;
  EXPECT_TRUE(checked);
}

// Tab and Enter as a person uses them: the focus moves along the tab stops,
// the default frame follows the focused button and Enter presses it; off the
// buttons Enter presses the template's default button.
TEST_F(QtDialogTest, KeyboardAsInADialog) {
  sample::AgreementDlg dlg;
  Backstop(dlg);
  // Looks the button up on each call, because the widgets change from one DoModal to the next.
  auto button = [&](int id) { return qobject_cast<QPushButton*>(ui.ControlWidget(dlg, id)); };
  auto focused = [] { return QApplication::focusWidget(); };

  // Tab to "同意する", then Enter agrees.
  ui.OnShown([&](CDialog&, QWidget* window) {
    // Qt reports a focus widget only for the active window, and offscreen nothing else activates
    // it.
    QApplication::setActiveWindow(window);
    ASSERT_EQ(focused(), button(IDCANCEL));
    EXPECT_TRUE(button(IDCANCEL)->isDefault());
    // Tab goes from Cancel to OK and, with a second Tab, on to the text box, as the third run
    // below shows.
    SendKey(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), button(IDOK));
    EXPECT_EQ(dlg.State().focus, IDOK);
    EXPECT_TRUE(button(IDOK)->isDefault());
    EXPECT_FALSE(button(IDCANCEL)->isDefault());
    SaveScreenshot(window, "sample_agreement_tab.png");
    SendKey(focused(), Qt::Key_Return);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);

  // Enter at once: the default button, which has the focus, declines.
  ui.OnShown([&](CDialog&, QWidget* window) {
    QApplication::setActiveWindow(window);
    // Qt has separate codes for the keypad's Enter and the main Return key, so both are tried.
    SendKey(focused(), Qt::Key_Enter, Qt::KeypadModifier);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);

  // In the text box the default button is the template's again.
  ui.OnShown([&](CDialog&, QWidget* window) {
    QApplication::setActiveWindow(window);
    SendKey(focused(), Qt::Key_Tab);
    SendKey(focused(), Qt::Key_Tab);
    EXPECT_EQ(dlg.State().focus, sample::kText);
    EXPECT_TRUE(button(IDCANCEL)->isDefault());
    EXPECT_FALSE(button(IDOK)->isDefault());
    SendKey(focused(), Qt::Key_Return);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ui.OnShown(nullptr);

  // The update dialog: Enter presses the focused start button, Shift+Tab and
  // Enter the exit button; without a focused button Enter does nothing.
  sample::UpdateDlg update;
  Backstop(update);
  ui.OnShown([&](CDialog&, QWidget* window) {
    QApplication::setActiveWindow(window);
    auto* start = qobject_cast<QPushButton*>(ui.ControlWidget(update, sample::kStart));
    ASSERT_EQ(focused(), start);
    EXPECT_TRUE(start->isDefault());
    SendKey(focused(), Qt::Key_Return);
    EXPECT_EQ(update.starts, 1);
    // With the focus in the version field no button is default, so the count of starts stays at 1
    // after the next Enter.
    update.GotoDlgCtrl(update.GetDlgItem(sample::kVersion)); // not a button
    EXPECT_FALSE(start->isDefault());
    SendKey(focused(), Qt::Key_Return);
    EXPECT_EQ(update.starts, 1);
    EXPECT_FALSE(update.IsModalEnded());
    update.GotoDlgCtrl(update.GetDlgItem(sample::kStart));
    // Qt reports Shift+Tab as its own key, Backtab. The exit button comes just before start in the
    // tab order.
    SendKey(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(update.State().focus, sample::kExit);
    SendKey(focused(), Qt::Key_Return);
  });
  EXPECT_EQ(update.DoModal(), IDOK);
  EXPECT_EQ(update.exits, 1);
  ui.OnShown(nullptr);
}

// The box of a message as the user sees it, measured against its text.
struct BoxCase {
  // Serves both as the test's name and in the screenshot's file name, so it must be unique and use
  // only letters, digits and underscores.
  const char* name;
  const char* text;
  const char* caption;
  unsigned type;
};

// WithParamInterface adds the parameter to a fixture that has none of its own.
class QtBoxTest : public QtDialogTest, public ::testing::WithParamInterface<BoxCase> {};

int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  // Measured line by line, because horizontalAdvance takes the string as one line and does not
  // break at line feeds.
  for (const QString& line : text.split(QChar('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

TEST_P(QtBoxTest, FitsItsTextAndCaption) {
  const BoxCase& c = GetParam();
  const QRect area = AvailableArea(nullptr);
  // Built directly and shown without a modal loop, so nobody has to answer it.
  MessageBoxWindow box(nullptr, c.text, c.caption, c.type, area.width());
  box.show();
  // CR LF in the text counts as one line end, so the expected text is brought to the same form.
  const QString text = QString::fromUtf8(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QFontMetrics metrics(box.textLabel()->font());
  const int maxText = MessageBoxWindow::MaxTextWidth(area.width());
  if (WidestLine(metrics, text) <= maxText - 44) {
    // Every line fits: shown as written, no line broken.
    EXPECT_EQ(box.shownText(), text);
  } else {
    // Broken only where a line is too wide, at characters, nothing lost.
    EXPECT_GT(box.shownText().count(QChar('\n')), text.count(QChar('\n')));
    // With the line ends taken out on both sides only the characters are compared, whatever places
    // the breaks fell on.
    EXPECT_EQ(QString(box.shownText()).remove(QChar('\n')), QString(text).remove(QChar('\n')));
  }
  // The label must be as wide as its widest line, or text would be cut off.
  EXPECT_GE(box.textLabel()->width(), WidestLine(metrics, box.shownText()));
  EXPECT_LE(WidestLine(metrics, box.shownText()), maxText);
  EXPECT_TRUE(box.rect().contains(box.textLabel()->geometry()));
  // A long caption over a short text has to widen the box; ShortTextLongCaption covers that.
  EXPECT_GE(box.width(), MessageBoxWindow::CaptionWidth(box.windowTitle(), box.font()));
  EXPECT_LE(box.width(), area.width());
  EXPECT_EQ(box.focusWidget(), box.defaultButton());
  SaveScreenshot(&box, (std::string("box_") + c.name + ".png").c_str());
}

// The cases vary line ends, blank lines, icons and the ratio of text to caption. The last is one
// line without any break of its own, made of three joined literals. The closing lambda names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(
    Texts, QtBoxTest,
    ::testing::Values(
        BoxCase{"Warning",
                "スキャナとパソコンをUSBケーブルで直接接続し、\n"
                "アップデート中はスキャナの電源を切ったり、カバーを閉じたりしないでください。\n"
                "また、ACアダプタやUSBケーブルを抜かないでください。\n\n"
                "よろしいですか？",
                "Vistoria W ファームウェア アップデートツール", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2},
        BoxCase{"ShortTextLongCaption", "製品が異なります。", "Vistoria W ファームウェア アップデートツール",
                MB_ICONERROR},
        BoxCase{
            "Code",
            "異常が発生しました。\r\nスキャナの電源を入れ直し、アプリケーションを再起動してください。\r\n\r\n"
            "  コード（0x20310001）",
            "Vistoria W ファームウェア アップデートツール", MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST},
        BoxCase{"NoIcon", "前面カバーが開いています。", "キャプション", MB_OK},
        BoxCase{"OneVeryLongLine",
                "この行はとても長いので、どの画面にも一行では収まらず、文字の区切りで折り返されます。"
                "この行はとても長いので、どの画面にも一行では収まらず、文字の区切りで折り返されます。"
                "この行はとても長いので、どの画面にも一行では収まらず、文字の区切りで折り返されます。",
                "キャプション", MB_ICONINFORMATION}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

QPoint Centre(const QRect& r) {
  // Unlike QRect::center(), which works from the last pixel, this uses the full width: 0 with
  // width 100 gives 50, not 49.
  return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 2);
}

// |a - b| in both directions within a few pixels (the frame's size is only
// known once a window is shown).
void ExpectNear(const QPoint& a, const QPoint& b, const char* what) {
  EXPECT_LE(std::abs(a.x() - b.x()), 4)
      << what << ": " << a.x() << "," << a.y() << " vs " << b.x() << "," << b.y();
  EXPECT_LE(std::abs(a.y() - b.y()), 16)
      << what << ": " << a.x() << "," << a.y() << " vs " << b.x() << "," << b.y();
}

// Boxes come up centred on their owner, or on the screen without one, with
// the focus on the default button; the owner does not move.
TEST_F(QtDialogTest, BoxesAreCentredOnTheirOwnerOrTheScreen) {
  QRect boxFrame;
  bool focusOnDefault = false;
  // Watches for the next box, notes its frame and focus, then presses its default button. It must
  // be called before the box opens, once for each box.
  auto watchBox = [&] {
    auto* poll = new QTimer(qApp);
    // poll is copied because it is local to watchBox, which has returned by the time the timer
    // fires.
    QObject::connect(poll, &QTimer::timeout, qApp, [&, poll] {
      auto* box = dynamic_cast<MessageBoxWindow*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) {
        return;
      }
      // Deleted later, since the timer is still in the middle of its own signal.
      poll->deleteLater();
      poll->stop();
      boxFrame = box->frameGeometry();
      focusOnDefault = box->focusWidget() == box->defaultButton();
      box->defaultButton()->click();
    });
    poll->start(5);
  };

  // No owner: the screen's free area.
  watchBox();
  // Returns only after the watcher has clicked, so boxFrame is filled in by the next line.
  MessageBoxA(nullptr, "常駐のアシスタントを終了してから、\nツールを実行してください。", "キャプション",
              MB_ICONINFORMATION);
  ExpectNear(Centre(boxFrame), Centre(AvailableArea(nullptr)), "screen");
  EXPECT_TRUE(focusOnDefault);

  // Owned by a dialog's window, asked before it is shown: where the window appears.
  class BoxAtInit : public sample::UpdateDlg {
  public:
    BOOL OnInitDialog() override {
      UpdateDlg::OnInitDialog();
      // Blocks before the window is shown, so the box has to be placed where the window is going
      // to appear.
      MessageBoxA(this, "スキャナが接続されていません。", "キャプション", MB_ICONERROR);
      return TRUE;
    }
  } early;
  Backstop(early);
  QRect windowFrame;
  QRect boxFromWorker;
  QPoint before;
  QPoint after;
  // Armed before DoModal, because the first box opens while the dialog is being set up.
  watchBox();
  ui.OnShown([&](CDialog&, QWidget* window) {
    windowFrame = window->frameGeometry();
    // The window's real frame is known only now, so the earlier box is compared here.
    ExpectNear(Centre(boxFrame), Centre(windowFrame), "before shown");
    // Owned by the shown window, from another thread, Close greyed meanwhile.
    before = window->pos();
    // Emptied so that the first box's frame cannot pass for the second's.
    boxFrame = {};
    watchBox();
    std::thread([&] {
      early.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      MessageBoxA(&early, "アップデートを開始します。", "キャプション", MB_OKCANCEL | MB_ICONWARNING);
      early.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      // Runs on the dialog's thread, where boxFrame is written and widgets may be used. Ending the
      // dialog comes last, after the window's position has been read.
      early.Call([&] {
        boxFromWorker = boxFrame;
        after = ui.Window(early)->pos();
        early.EndDialog(IDCANCEL);
      });
    }).detach();
  });
  EXPECT_EQ(early.DoModal(), IDCANCEL);
  ui.OnShown(nullptr);
  ExpectNear(Centre(boxFromWorker), Centre(windowFrame), "owned");
  EXPECT_TRUE(focusOnDefault);
  // Greying and enabling Close around the box must not shift the owner's window.
  EXPECT_EQ(after, before);
}

} // namespace
