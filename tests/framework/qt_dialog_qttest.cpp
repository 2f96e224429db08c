#include "framework/qt/qt_backend.h"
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
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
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
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = std::make_unique<QtBackend>(argc, argv);
  }
  void TearDown() override { backend.reset(); }

  static inline std::unique_ptr<QtBackend> backend;

private:
  int argc = 1;
  char name[32] = "framework_qt_dialog_test";
  char* argv[2] = {name, nullptr};
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QtBackend& Backend() {
  return *QtEnvironment::backend;
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &press);
}

void SaveScreenshot(QWidget* window, const char* name) {
  QDir().mkpath(QStringLiteral(TQ_SCREENSHOT_DIR));
  EXPECT_TRUE(window->grab().save(QStringLiteral(TQ_SCREENSHOT_DIR "/%1").arg(QString::fromUtf8(name))));
}

// Base units measured here the way the dialog manager measures them.
void ExpectedBaseUnits(const char* family, int pixelSize, int& cx, int& cy) {
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(pixelSize);
  QFontMetrics fm(font);
  int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  cx = (width / 26 + 1) / 2;
  cy = fm.height();
}

QRect Expected(const DlgRect& r, int cx, int cy) {
  auto mul = [](int a, int b, int c) { return (a * b + c / 2) / c; };
  return QRect(mul(r.x, cx, 4), mul(r.y, cy, 8), mul(r.cx, cx, 4), mul(r.cy, cy, 8));
}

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
  EXPECT_TRUE(QFontInfo(window->font()).family().contains(QStringLiteral("IPA")))
      << QFontInfo(window->font()).family().toStdString();
  for (const DlgItemTemplate& item : tpl.items) {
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
  QtBackend& ui = Backend();
  BackendScope scope{ui};
  // A backstop: a dialog still open after this long is ended with -99.
  void Backstop(CDialog& dlg) {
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
      for (int i = 0; i <= 60; i += 5) {
        d.m_progress.SetPos(i);
      }
      d.SetDlgItemTextA(sample::kStatus, "ファームウェア１をダウンロード中");
      boxAnswer = MessageBoxA(&d, "アップデートを続けますか。\n二行目", "サンプル",
                              MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
      d.GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      d.GetDlgItem(sample::kExit)->EnableWindow(TRUE);
      d.m_bBusy = false;
      workerDone = true;
    });
  };
  bool boxWasWindowModal = false;
  std::string boxText;
  int shown = 0;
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
    EXPECT_EQ(version->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(ui.ControlWidget(dlg, sample::kSum)->isVisible());
    EXPECT_FALSE(qobject_cast<QLabel*>(ui.ControlWidget(dlg, sample::kInfoIcon))->pixmap().isNull());
    EXPECT_NE(qobject_cast<QGroupBox*>(ui.ControlWidget(dlg, sample::kGroup)), nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "サンプル ツール");
    dlg.SetDlgItemTextA(sample::kVersion, "1.00");
    SaveScreenshot(window, "sample_update.png");

    // Focus given by the user is the dialog's focus (offscreen, no window
    // manager activates the window).
    QApplication::setActiveWindow(window);
    EXPECT_EQ(dlg.State().focus, sample::kStart);
    ui.ControlWidget(dlg, sample::kExit)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dlg.State().focus, sample::kExit);
    EXPECT_EQ(dlg.GetDlgItem(sample::kStart)->SetFocus(), dlg.GetDlgItem(sample::kExit));
    EXPECT_TRUE(ui.ControlWidget(dlg, sample::kStart)->hasFocus());

    // Enter: no default button and OnOK does nothing.
    SendKey(window, Qt::Key_Return);
    EXPECT_FALSE(dlg.IsModalEnded());
    // Start: the worker greys Close and the exit button, fills the bar and asks.
    qobject_cast<QPushButton*>(ui.ControlWidget(dlg, sample::kStart))->click();
    QTimer* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [&, window, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        return;
      }
      poll->stop();
      boxWasWindowModal = box->windowModality() == Qt::WindowModal && box->parentWidget() == window;
      boxText = box->text().toStdString();
      // While the box is up, the dialog shows the worker's state and refuses to close.
      EXPECT_EQ(qobject_cast<QProgressBar*>(ui.ControlWidget(dlg, sample::kProgress))->value(), 60);
      EXPECT_FALSE(ui.ControlWidget(dlg, sample::kExit)->isEnabled());
      EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
      window->close();
      SendKey(window, Qt::Key_F4, Qt::AltModifier);
      EXPECT_FALSE(dlg.IsModalEnded());
      SaveScreenshot(box, "sample_box.png");
      box->defaultButton()->click(); // Cancel is the default
    });
    poll->start(5);
  });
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
  worker.join();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(boxWasWindowModal);
  EXPECT_EQ(boxText, "アップデートを続けますか。\n二行目");
  EXPECT_EQ(boxAnswer.load(), IDCANCEL);
  EXPECT_EQ(ui.Window(dlg), nullptr);
  ui.OnShown(nullptr);
}

TEST_F(QtDialogTest, AgreementDialogDefaultButtonAndRemovedClose) {
  sample::AgreementDlg dlg;
  std::string body;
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
    ExpectLaidOutFromTemplate(ui, dlg, 11);
    auto* edit = qobject_cast<QPlainTextEdit*>(ui.ControlWidget(dlg, sample::kText));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(edit->toPlainText().endsWith(QStringLiteral("\n最後の行")));
    EXPECT_FALSE(edit->toPlainText().contains(QChar('\r')));
    auto* cancel = qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDCANCEL));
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

  ui.OnShown([&](CDialog&, QWidget*) { qobject_cast<QPushButton*>(ui.ControlWidget(dlg, IDOK))->click(); });
  EXPECT_EQ(dlg.DoModal(), IDOK);

  ui.OnShown([&](CDialog&, QWidget* window) { SendKey(window, Qt::Key_Escape); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ui.OnShown(nullptr);
}

TEST_F(QtDialogTest, BoxWithoutOwnerIsApplicationModal) {
  bool checked = false;
  QTimer* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, qApp, [&, poll] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      return;
    }
    poll->stop();
    checked = box->windowModality() == Qt::ApplicationModal && box->icon() == QMessageBox::Information &&
              box->windowTitle() == QStringLiteral("キャプション") && box->buttons().size() == 1;
    SendKey(box, Qt::Key_Escape); // an OK box closed any way answers OK
  });
  poll->start(5);
  EXPECT_EQ(MessageBoxA(nullptr, "常駐のアシスタントを終了してから、\nツールを実行してください。",
                        "キャプション", MB_ICONINFORMATION),
            IDOK);
  delete poll;
  EXPECT_TRUE(checked);
}

} // namespace
