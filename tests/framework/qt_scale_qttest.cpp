// Dialogs on a screen too small for them: 800 x 600 at twice the scale
// (400 x 300 logical pixels) on Qt's offscreen platform.
#include "framework/qt/qt_backend.h"
#include "framework/qt/qt_window.h"
#include "sample_dialogs.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    backend = std::make_unique<QtBackend>(argc, argv);
  }
  void TearDown() override { backend.reset(); }

  static inline std::unique_ptr<QtBackend> backend;

private:
  int argc = 1;
  char name[32] = "framework_qt_scale_test";
  char* argv[2] = {name, nullptr};
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class QtScaleTest : public tq::test::RuntimeDirTest {
protected:
  QtBackend& ui = *QtEnvironment::backend;
  BackendScope scope{ui};
};

// The whole window fits the free area; the font is smaller than the
// template's and every control sits where the template puts it with the
// base units of that smaller font.
void ExpectScaledToFit(QtBackend& ui, CDialog& dlg, QWidget* window, const char* shot) {
  const DlgTemplate& tpl = dlg.Template();
  const QRect area = AvailableArea(window);
  ASSERT_LE(area.width(), 400); // the premise: the dialog does not fit as drawn
  EXPECT_GT(QtBackend::ClientSize(tpl, QtBackend::NominalPixelSize(tpl)).width(), area.width());

  EXPECT_TRUE(area.contains(window->frameGeometry()))
      << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  const int px = window->font().pixelSize();
  EXPECT_LT(px, QtBackend::NominalPixelSize(tpl));
  EXPECT_GE(px, 7);
  EXPECT_EQ(window->size(), QtBackend::ClientSize(tpl, px));
  int cx = 0;
  int cy = 0;
  QtBackend::BaseUnits(tpl, px, cx, cy);
  for (const DlgItemTemplate& item : tpl.items) {
    QWidget* w = ui.ControlWidget(dlg, item.id);
    if (item.id == -1 || w == nullptr) {
      continue;
    }
    if (item.kind != CtlKind::StaticIcon) {
      EXPECT_EQ(w->geometry(), QtBackend::ToPixels(item.rect, cx, cy)) << item.id;
    }
    EXPECT_TRUE(window->rect().contains(w->geometry())) << item.id;
    EXPECT_EQ(w->font().pixelSize(), px) << item.id; // the controls' text shrinks with the layout
  }
  QDir().mkpath(QStringLiteral(TQ_SCREENSHOT_DIR));
  EXPECT_TRUE(window->grab().save(QStringLiteral(TQ_SCREENSHOT_DIR "/%1").arg(QString::fromUtf8(shot))));
}

TEST_F(QtScaleTest, BothDialogsFitAScreenTooSmallForThem) {
  sample::UpdateDlg update;
  sample::AgreementDlg agreement;
  int shown = 0;
  ui.OnShown([&](CDialog& dlg, QWidget* window) {
    ++shown;
    ExpectScaledToFit(ui, dlg, window, &dlg == &update ? "scaled_update.png" : "scaled_agreement.png");
    dlg.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(update.DoModal(), IDCANCEL);
  EXPECT_EQ(agreement.DoModal(), IDCANCEL);
  EXPECT_EQ(shown, 2);
  ui.OnShown(nullptr);
}

} // namespace
