// Both dialogs in real windows on Qt's offscreen platform: their layout
// against the templates, the keys and buttons, and a screenshot of each.
#include "app/context.h"
#include "app/dialogs.h"
#include "app/downloader_app.h"
#include "app/downloader_dlg.h"
#include "app/license_dlg.h"
#include "framework/message_box.h"
#include "framework/qt/qt_backend.h"
#include "framework/qt/qt_message_box.h"
#include "sim/simulator.h"
#include "tests/support/temp_dir.h"
#include "transport/tqcommio.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Holds the one QtBackend the tests share. googletest calls SetUp before the first test and
// TearDown after the last, so the backend exists before any fixture is built and outlives each of
// them.
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Qt reads this variable when its application object is created, so it has to be set before
    // the backend is built. The last argument replaces a value the caller's environment may
    // already hold.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = std::make_unique<QtBackend>(argc, argv);
  }
  // Ends the backend while argc and argv, members of this object, still exist. Left to static
  // destruction, it would go only after main returns.
  void TearDown() override { backend.reset(); }

  static inline std::unique_ptr<QtBackend> backend;

private:
  // Qt requires argc and argv to stay valid as long as its application object lives, which is why
  // these are members and not locals of SetUp.
  int argc = 1;
  char name[32] = "app_dialogs_qttest";
  char* argv[2] = {name, nullptr};
};
// googletest takes ownership of the pointer. The variable exists so that the registration runs
// during static initialisation, ahead of the test run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Sends a press without a release. sendEvent delivers it before returning and doesn't take the
// event over, so the event can live on the stack and its effect can be checked on the next line.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &press);
}

// What a key held down sends after its first press: a press Qt marks as a
// repeat, or (when Qt did not read the pair together) a release and a press
// at one and the same time.
void SendRepeat(QWidget* target, int key, quint64 time) {
  // The last argument marks this press as an auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(target, &repeat);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  release.setTimestamp(time);
  QApplication::sendEvent(target, &release);
  // Neither event of this pair carries the repeat mark; the timestamp it shares with the release
  // is what tells it from a key let go and pressed anew.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  press.setTimestamp(time);
  QApplication::sendEvent(target, &press);
}

// The role a screen reader is told.
QAccessible::Role RoleOf(QWidget* widget) {
  // A widget without an accessible interface gives NoRole, so the comparison in the test fails
  // instead of a null pointer being followed.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible != nullptr ? accessible->role() : QAccessible::NoRole;
}

// Draws the window into a pixmap and writes it to the screenshot folder, which is made first if
// needed. The image format follows from the suffix of the name, and a failed write fails the test.
void SaveScreenshot(QWidget* window, const char* name) {
  QDir().mkpath(QStringLiteral(TQ_SCREENSHOT_DIR));
  EXPECT_TRUE(window->grab().save(QStringLiteral(TQ_SCREENSHOT_DIR "/%1").arg(QString::fromUtf8(name))));
}

// The dialog font's base units, measured the way the dialog manager does:
// the template's point size at 96 dpi, the average width of the letters.
void BaseUnits(const DlgTemplate& tpl, int& cx, int& cy) {
  QFont font(QString::fromUtf8(QtBackend::FontFamilyFor(tpl.fontName)));
  // Points to pixels, rounded to the nearest by adding half of 72: 11 points give (1056 + 36) / 72
  // = 15, where the exact value is 14.67.
  font.setPixelSize((tpl.pointSize * 96 + 36) / 72);
  QFontMetrics fm(font);
  // The string has 52 letters. Dividing by 26, adding 1 and halving gives the average rounded to
  // the nearest: a width of 338 gives 13, then 14 / 2 = 7, for an exact 6.5.
  const int width =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  cx = (width / 26 + 1) / 2;
  cy = fm.height();
}

// Turns dialog units into pixels: x and width count in quarters of cx, y and height in eighths of
// cy, each rounded to the nearest. With cx = 7, an x of 50 gives (350 + 2) / 4 = 88. The rounding
// holds for values that aren't negative.
QRect Expected(const DlgRect& r, int cx, int cy) {
  auto mul = [](int a, int b, int c) { return (a * b + c / 2) / c; };
  return QRect(mul(r.x, cx, 4), mul(r.y, cy, 8), mul(r.cx, cx, 4), mul(r.cy, cy, 8));
}

// Every control where its template puts it, inside the window, and no two
// controls overlapping except those inside a group box.
void ExpectLaidOutFromTemplate(QtBackend& ui, const CDialog& dlg) {
  const DlgTemplate& tpl = dlg.Template();
  int cx = 0;
  int cy = 0;
  BaseUnits(tpl, cx, cy);
  QWidget* window = ui.Window(dlg);
  // A failed ASSERT leaves only this helper; the handler that called it goes on.
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), Expected(DlgRect{0, 0, tpl.cx, tpl.cy}, cx, cy).size());
  for (const DlgItemTemplate& item : tpl.items) {
    // Items with id -1 can't be looked up by id, so their widgets aren't compared. The overlap
    // check below still covers them, because it works on the template's rectangles alone.
    if (item.id == -1) {
      continue;
    }
    QWidget* w = ui.ControlWidget(dlg, item.id);
    ASSERT_NE(w, nullptr) << item.id;
    const QRect want = Expected(item.rect, cx, cy);
    // An icon is held only to its top left corner; its size isn't compared with the template's.
    if (item.kind == CtlKind::StaticIcon) {
      EXPECT_EQ(w->pos(), want.topLeft()) << item.id;
    } else {
      EXPECT_EQ(w->geometry(), want) << item.id;
    }
    EXPECT_TRUE(window->rect().contains(w->geometry())) << item.id;
  }
  for (const DlgItemTemplate& a : tpl.items) {
    for (const DlgItemTemplate& b : tpl.items) {
      // Comparing addresses takes each pair once and skips an item against itself: three items
      // give (0,1), (0,2) and (1,2).
      if (&a >= &b || a.kind == CtlKind::GroupBox || b.kind == CtlKind::GroupBox) {
        continue;
      }
      const QRect ra = Expected(a.rect, cx, cy);
      const QRect rb = Expected(b.rect, cx, cy);
      // Controls that merely touch pass: a QRect at x 0 with width 10 covers pixels 0 to 9, so a
      // neighbour starting at 10 doesn't intersect it.
      EXPECT_FALSE(ra.intersects(rb)) << a.id << " overlaps " << b.id;
    }
  }
}

// Reads the visible text by trying one widget type after another. qobject_cast gives null for a
// null widget too, so a missing control ends in the marker at the bottom and fails the comparison
// without a crash.
std::string Text(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    return label->text().toStdString();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    return edit->text().toStdString();
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    return button->text().toStdString();
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    return group->title().toStdString();
  }
  return "<?>";
}

class AppQtTest : public tq::test::RuntimeDirTest {
protected:
  // The base class goes first here and last in TearDown, so the runtime directory is in place for
  // everything the fixture does with the backend.
  void SetUp() override {
    RuntimeDirTest::SetUp();
    context_.UseUi(ui);
  }
  void TearDown() override {
    // The backend is shared by all the tests, while the handlers capture a test's locals by
    // reference. Clearing the handler keeps a later test from calling into a stack frame that is
    // gone.
    ui.OnShown(nullptr);
    RuntimeDirTest::TearDown();
  }
  // A dialog still open after this long is ended with -99.
  void Backstop(CDialog& dlg) {
    // The timer fires in the event loop the dialog itself runs, so a hang turns into a DoModal
    // result of -99, which no test here expects.
    QTimer::singleShot(30000, qApp, [&dlg] {
      if (!dlg.IsModalEnded()) {
        dlg.EndDialog(-99);
      }
    });
  }

  // Bound when the fixture is constructed, which googletest does for each test after the
  // environment's SetUp; before that the pointer is null.
  QtBackend& ui = *QtEnvironment::backend;
  Context context_;
};

// Takes one dialog object through DoModal four times, setting a new handler before each: Enter on
// the terms, a click on the agree button, Escape, and Tab followed by Enter.
TEST_F(AppQtTest, AgreementDialog) {
  CLicenseDlg dlg;
  Backstop(dlg);
  // Counts the handler's runs; otherwise the checks inside it could be skipped without a failure.
  int shown = 0;
  ui.OnShown([&](CDialog&, QWidget* window) {
    ++shown;
    ExpectLaidOutFromTemplate(ui, dlg);
    EXPECT_EQ(window->windowTitle().toStdString(), "Vistoria W ファームウェア アップデートツール");
    auto* agree = qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDOK));
    auto* decline = qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDCANCEL));
    // A failed ASSERT leaves only the handler. The dialog then stays open until the backstop ends
    // it.
    ASSERT_TRUE(agree && decline);
    EXPECT_EQ(agree->text().toStdString(), "同意する");
    EXPECT_EQ(decline->text().toStdString(), "同意しない");
    EXPECT_TRUE(decline->isDefault());
    auto* terms = qobject_cast<QPlainTextEdit*>(ui.ControlWidget(dlg, IDC_AGREEMENT_TEXT));
    ASSERT_NE(terms, nullptr);
    EXPECT_TRUE(terms->isReadOnly());
    EXPECT_EQ(terms->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    const QString body = terms->toPlainText();
    EXPECT_TRUE(body.startsWith(QStringLiteral("RV-38T/LM ファームウェア アップデートツール　ご使用条件\n")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("\n以上\n")));
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_AGREEMENT_HINT)), "");
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(RoleOf(window), QAccessible::Dialog);
    EXPECT_EQ(terms->accessibleName().toStdString(), "ご使用条件");
    SaveScreenshot(window, "agreement_dialog.png");
    window->close(); // Close removed: nothing
    SendKey(window, Qt::Key_F4, Qt::AltModifier);
    // Has to be checked before the next key, which ends the dialog properly and would hide an
    // earlier end.
    EXPECT_FALSE(dlg.IsModalEnded());
    SendKey(terms, Qt::Key_Return); // presses "同意しない"
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(shown, 1);

  ui.OnShown([&](CDialog&, QWidget*) { qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDOK))->click(); });
  EXPECT_EQ(dlg.DoModal(), IDOK);

  ui.OnShown([&](CDialog&, QWidget* window) { SendKey(window, Qt::Key_Escape); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);

  // Tab to "同意する" (it becomes the default button), then Enter agrees.
  ui.OnShown([&](CDialog&, QWidget* window) {
    // focusWidget returns null unless a window of the application is active, so the window is
    // activated before the keys are sent to the focused widget.
    QApplication::setActiveWindow(window);
    SendKey(QApplication::focusWidget(), Qt::Key_Tab);
    auto* agree = qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDOK));
    EXPECT_EQ(QApplication::focusWidget(), agree);
    EXPECT_TRUE(agree->isDefault());
    SaveScreenshot(window, "agreement_dialog_tab.png");
    SendKey(QApplication::focusWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// Enter held down on the terms, or one that began elsewhere: its repeats
// press nothing; a press of its own does.
TEST_F(AppQtTest, AHeldKeyPressesNothingWithItsRepeats) {
  CLicenseDlg dlg;
  Backstop(dlg);
  ui.OnShown([&](CDialog&, QWidget* window) {
    QApplication::setActiveWindow(window);
    // Each SendRepeat call gets a time 40 later than the one before, from 1040 up to 1320, so only
    // the release and press inside one call share a timestamp.
    quint64 time = 1000;
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
      SendRepeat(QApplication::focusWidget(), key, time += 40);
      SendRepeat(window, key, time += 40);
    }
    // The repeats must have left the dialog open; the single press that follows then shows that
    // the same key does work on its own.
    EXPECT_FALSE(dlg.IsModalEnded());
    SendKey(QApplication::focusWidget(), Qt::Key_Return); // "同意しない", the default
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);

  // MB_DEFBUTTON2 makes Cancel the default of the two buttons, so the real Enter at the end has to
  // answer IDCANCEL. open() returns at once, which leaves the test free to send keys.
  MessageBoxWindow box(nullptr, "text", "caption", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, 1024);
  box.open();
  SendRepeat(box.defaultButton(), Qt::Key_Return, 5000);
  SendRepeat(&box, Qt::Key_Escape, 5040);
  // 0 stands for no answer yet: IDOK is 1 and IDCANCEL is 2.
  EXPECT_EQ(box.answer(), 0);
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(RoleOf(&box), QAccessible::Dialog);
  EXPECT_EQ(box.accessibleDescription().toStdString(), "text");
  SendKey(box.defaultButton(), Qt::Key_Return);
  EXPECT_EQ(box.answer(), IDCANCEL);
}

// Opens the main dialog on a simulated scanner, checks it, starts an update, refuses the warning
// and leaves. The later steps run from a timer inside DoModal's event loop, because the handler
// has to return before the warning can be dealt with.
TEST_F(AppQtTest, MainDialog) {
  sim::Simulator scanner;
  std::string error;
  ASSERT_TRUE(scanner.Start(&error)) << error;
  CDownloaderApp app;
  app.m_bSum = true;
  app.m_hLogModule = platform::kNoModule;
  CDownloaderDlg dlg(app);
  Backstop(dlg);

  // These three start at values that fail the checks after DoModal, so a warning that never
  // appears can't pass unnoticed.
  std::string warning;
  bool warningWindowModal = false;
  bool endedDuringWarning = true;
  ui.OnShown([&](CDialog&, QWidget* window) {
    ExpectLaidOutFromTemplate(ui, dlg);
    EXPECT_EQ(window->windowTitle().toStdString(), "Vistoria W ファームウェア アップデートツール");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_STATUS)),
              "「アップデート開始」ボタンでアップデートを開始できます。");
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_GROUP_BEFORE)), "現在のバージョン");
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_GROUP_AFTER)), "アップデートするバージョン");
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_FW1_VERSION_BEFORE)), "V15 ");
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_FW2_SUM_AFTER)), "B073");
    EXPECT_TRUE(ui.ControlWidget(dlg, IDC_FW2_SUM_AFTER)->isVisible());
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_SCANNER)),
              "スキャナ: RV-38T/LM  シリアル番号 SIM000001（" + scanner.SocketPath() + "）");
    EXPECT_TRUE(ui.ControlWidget(dlg, IDC_SCANNER)->isVisible());
    EXPECT_FALSE(qobject_cast<QLabel*>(ui.ControlWidget(dlg, IDC_INFO_ICON))->pixmap().isNull());
    auto* bar = qobject_cast<QProgressBar*>(ui.ControlWidget(dlg, IDC_PROGRESS));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 0);
    auto* start = qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDC_START));
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(start->isDefault()); // it has the focus
    SaveScreenshot(window, "main_dialog.png");

    // For a screen reader: a dialog; each version box by its row and column.
    EXPECT_EQ(RoleOf(window), QAccessible::Dialog);
    EXPECT_EQ(bar->accessibleName().toStdString(), "進行状況");
    EXPECT_EQ(ui.ControlWidget(dlg, IDC_FW1_VERSION_BEFORE)->accessibleName().toStdString(),
              "ファームウェア１ 現在のバージョン");
    EXPECT_EQ(ui.ControlWidget(dlg, IDC_FW2_SUM_AFTER)->accessibleName().toStdString(),
              "ファームウェア２ アップデートするバージョンのサム");

    // Enter on the focused start button: the warning comes up over the
    // dialog; refuse it.
    EXPECT_EQ(dlg.State().focus, IDC_START);
    SendKey(window, Qt::Key_Return);
    // Both buttons are already disabled when the key event returns, before the warning has been
    // seen.
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(ui.ControlWidget(dlg, IDC_EXIT)->isEnabled());
    // The timer is a child of the window and goes with it. window and poll are captured by value
    // because they belong to this handler, which has returned by the time the timer fires; the
    // test's own locals outlive DoModal and can be captured by reference.
    QTimer* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [&, window, poll] {
      if (auto* box = dynamic_cast<MessageBoxWindow*>(QApplication::activeModalWidget())) {
        warning = box->text().toStdString();
        warningWindowModal = box->windowModality() == Qt::WindowModal && box->parentWidget() == window;
        // Escape goes to the dialog under the box, not to the box: with the warning open it must
        // not end the dialog.
        SendKey(window, Qt::Key_Escape);
        endedDuringWarning = dlg.IsModalEnded();
        SaveScreenshot(box, "main_dialog_warning.png");
        box->defaultButton()->click(); // Cancel
        return;
      }
      // The text shows that the warning has been seen. Without that test, a tick before the worker
      // starts could take the dialog for idle and end it too early.
      if (!warning.empty() && !dlg.WorkerRunning()) {
        poll->stop();
        EXPECT_TRUE(ui.ControlWidget(dlg, IDC_START)->isEnabled());
        EXPECT_TRUE(ui.ControlWidget(dlg, IDC_EXIT)->isEnabled());
        SendKey(window, Qt::Key_Escape); // idle: ends
      }
    });
    poll->start(5);
  });

  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(warning.rfind("スキャナとパソコンをUSBケーブルで直接接続し、\n", 0) == 0) << warning;
  EXPECT_TRUE(warningWindowModal);
  EXPECT_FALSE(endedDuringWarning);
  EXPECT_EQ(scanner.CommandCount(), 7u); // the inquiries only
}

// The status box of a failed open comes up before the window is shown.
TEST_F(AppQtTest, MainDialogWithoutScanner) {
  CDownloaderApp app;
  app.m_hLogModule = platform::kNoModule;
  CDownloaderDlg dlg(app);
  Backstop(dlg);
  std::string boxText;
  // Owned by the application, because the box comes up inside DoModal before the handler has a
  // window to offer.
  QTimer* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, qApp, [&, poll] {
    if (auto* box = dynamic_cast<MessageBoxWindow*>(QApplication::activeModalWidget())) {
      poll->stop();
      boxText = box->text().toStdString();
      SaveScreenshot(box, "main_dialog_no_scanner_box.png");
      box->defaultButton()->click();
    }
  });
  poll->start(5);
  ui.OnShown([&](CDialog&, QWidget* window) {
    EXPECT_EQ(Text(ui.ControlWidget(dlg, IDC_STATUS)),
              "スキャナが接続されていません。正しく接続し、アップデートツールを再起動してください。");
    EXPECT_FALSE(ui.ControlWidget(dlg, IDC_START)->isEnabled());
    EXPECT_TRUE(ui.ControlWidget(dlg, IDC_EXIT)->isEnabled());
    // This test doesn't set m_bSum, so the sum boxes stay hidden.
    EXPECT_FALSE(ui.ControlWidget(dlg, IDC_FW1_SUM_BEFORE)->isVisible());
    SaveScreenshot(window, "main_dialog_no_scanner.png");
    qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDC_EXIT))->click();
  });

  // The exit button ends the dialog with IDOK, where Escape gives IDCANCEL.
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The parent lives on through the other tests, so the timer is deleted here, while the locals
  // its callback refers to still exist.
  delete poll;
  EXPECT_EQ(boxText,
            "スキャナが接続されていません。\n"
            "スキャナの電源がONであることと、ＵＳＢケーブルが接続されていることを確認してください。");
}

} // namespace
