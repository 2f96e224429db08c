#include "framework/qt/qt_backend.h"

#include "framework/cdialog.h"
#include "framework/qt/qt_message_box.h"
#include "framework/qt/qt_window.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRect>
#include <QTimer>

#include "resources/texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// MulDiv: a * b / c rounded to nearest.
int MulDiv(int a, int b, int c) {
  return (a * b + c / 2) / c;
}

// While the QApplication is made: Qt's messages as Qt writes them, and a
// platform plugin that gives up (no display, no plugin for the session)
// ends the program with a line of ours rather than Qt's abort.
void StartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
  if (type == QtFatalMsg) {
    std::fputs(texts::windowed::kNoWindowSystem, stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

} // namespace

struct QtBackend::Impl {
  std::unique_ptr<QApplication> app;
  KeyRepeatFilter keys;
  std::function<void(CDialog&, QWidget*)> onShown;
  // Looked up by Wake from other threads.
  mutable std::mutex lock;
  std::map<const CDialog*, DialogWindow*> windows;

  DialogWindow* Find(const CDialog* dlg) const {
    std::lock_guard<std::mutex> guard(lock);
    auto it = windows.find(dlg);
    return it == windows.end() ? nullptr : it->second;
  }
};

QtBackend::QtBackend(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  if (QApplication::instance() == nullptr) {
    qInstallMessageHandler(StartUpMessage);
    impl_->app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(nullptr);
  }
  static const bool accessible = (InstallDialogAccessibility(), true);
  (void)accessible;
  qApp->installEventFilter(&impl_->keys);
}

QtBackend::~QtBackend() = default;

void QtBackend::Identify(const char* desktopName, const HICON& icon) {
  QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopName));
  QApplication::setWindowIcon(ToQIcon(icon));
}

bool QtBackend::CanShowJapanese() {
  return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty();
}

void QtBackend::OnShown(std::function<void(CDialog&, QWidget*)> hook) {
  impl_->onShown = std::move(hook);
}

QWidget* QtBackend::Window(const CDialog& dlg) const {
  return impl_->Find(&dlg);
}

QWidget* QtBackend::ControlWidget(const CDialog& dlg, int id) const {
  DialogWindow* window = impl_->Find(&dlg);
  return window ? window->Control(id) : nullptr;
}

const char* QtBackend::FontFamilyFor(const char* templateFont) {
  // The templates name the system's Japanese dialog fonts; an installed
  // proportional Gothic stands in for them.
  if (templateFont == nullptr || std::strcmp(templateFont, "MS UI Gothic") == 0 ||
      std::strcmp(templateFont, "MS Shell Dlg") == 0 || std::strcmp(templateFont, "MS Shell Dlg 2") == 0) {
    return "IPAPGothic";
  }
  return templateFont;
}

int QtBackend::NominalPixelSize(const DlgTemplate& tpl) {
  return MulDiv(tpl.pointSize, 96, 72);
}

void QtBackend::BaseUnits(const DlgTemplate& tpl, int& cxChar, int& cyChar) {
  BaseUnits(tpl, NominalPixelSize(tpl), cxChar, cyChar);
}

QSize QtBackend::ClientSize(const DlgTemplate& tpl, int pixelSize) {
  int cx = 0;
  int cy = 0;
  BaseUnits(tpl, pixelSize, cx, cy);
  return ToPixels(DlgRect{0, 0, tpl.cx, tpl.cy}, cx, cy).size();
}

void QtBackend::BaseUnits(const DlgTemplate& tpl, int pixelSize, int& cxChar, int& cyChar) {
  QFont font(QString::fromUtf8(FontFamilyFor(tpl.fontName)));
  font.setPixelSize(pixelSize);
  QFontMetrics metrics(font);
  // The average width of the Latin letters, as the dialog manager measures it.
  const int width =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  cxChar = (width / 26 + 1) / 2;
  cyChar = metrics.height();
}

QRect QtBackend::ToPixels(const DlgRect& rect, int cxChar, int cyChar) {
  return QRect(MulDiv(rect.x, cxChar, 4), MulDiv(rect.y, cyChar, 8), MulDiv(rect.cx, cxChar, 4),
               MulDiv(rect.cy, cyChar, 8));
}

bool QtBackend::CreateDialogWindow(CDialog& dlg) {
  const CWnd* parent = dlg.GetParent();
  const QWidget* owner = parent != nullptr ? impl_->Find(parent->GetOwnerDialog()) : nullptr;
  auto* window = new DialogWindow(dlg, owner);
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->windows[&dlg] = window;
  return true;
}

void QtBackend::ControlChanged(CDialog& dlg, const UiChange& change) {
  if (DialogWindow* window = impl_->Find(&dlg)) {
    window->Apply(change);
  }
}

void QtBackend::RunModalLoop(CDialog& dlg) {
  DialogWindow* window = impl_->Find(&dlg);
  if (window == nullptr) {
    return;
  }
  QEventLoop loop;
  window->loop = &loop;
  window->show();
  window->activateWindow();
  if (impl_->onShown) {
    QTimer::singleShot(0, window, [this, &dlg, window] { impl_->onShown(dlg, window); });
  }
  // Calls queued before the loop started.
  QTimer::singleShot(0, window, [&dlg] { dlg.RunPendingCalls(); });
  while (!dlg.IsModalEnded()) {
    loop.exec();
  }
  window->loop = nullptr;
}

void QtBackend::Wake(CDialog& dlg) {
  DialogWindow* window = impl_->Find(&dlg);
  if (window == nullptr) {
    return;
  }
  // Posted to the window: dropped if the window is deleted first.
  QMetaObject::invokeMethod(
      window,
      [window] {
        window->dialog().RunPendingCalls();
        if (window->dialog().IsModalEnded() && window->loop != nullptr) {
          window->loop->quit();
        }
      },
      Qt::QueuedConnection);
}

void QtBackend::DestroyDialogWindow(CDialog& dlg) {
  DialogWindow* window = nullptr;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->windows.find(&dlg);
    if (it == impl_->windows.end()) {
      return;
    }
    window = it->second;
    impl_->windows.erase(it);
  }
  window->hide();
  delete window;
}

void QtBackend::BringToFront() {
  QMetaObject::invokeMethod(
      qApp,
      [] {
        // Every window of ours back from the task bar, then the one that
        // takes the input (the box above its dialog) in front with the focus.
        for (QWidget* window : QApplication::topLevelWidgets()) {
          if (window->isVisible() && window->isMinimized()) {
            window->showNormal();
          }
        }
        QWidget* front = QApplication::activeModalWidget();
        if (front == nullptr) {
          return;
        }
        front->raise();
        front->activateWindow();
      },
      Qt::QueuedConnection);
}

std::optional<std::string> QtBackend::AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) {
  const auto utf8 = [](const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  };
  const QString folder = ask.folder.empty() ? QDir::currentPath() : utf8(ask.folder);
  QFileDialog files(impl_->Find(&dlg), utf8(ask.title), QDir(folder).filePath(utf8(ask.name)),
                    utf8(ask.filterName) + " (" + utf8(ask.pattern) + ")");
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setFileMode(QFileDialog::AnyFile);
  // The tool never writes over a file: it says so itself rather than ask.
  files.setOption(QFileDialog::DontConfirmOverwrite);
  const QString pattern = utf8(ask.pattern);
  files.setDefaultSuffix(pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString());
  files.setWindowModality(Qt::WindowModal);
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QByteArray path = files.selectedFiles().first().toUtf8();
  return std::string(path.constData(), static_cast<std::size_t>(path.size()));
}

std::vector<std::pair<std::string, std::string>> QtBackend::Facts() const {
  return {{"qt", qVersion()}, {"qt-platform", QGuiApplication::platformName().toStdString()}};
}

int QtBackend::Show(CWnd* owner, const char* text, const char* caption, unsigned type) {
  QWidget* ownerWindow = nullptr;
  if (owner != nullptr && owner->GetOwnerDialog() != nullptr) {
    ownerWindow = impl_->Find(owner->GetOwnerDialog());
  }
  // Owned by a shown window: modal on it. Its owner not shown yet (a box of
  // the dialog's initialisation), the box stands alone but goes where the
  // window will appear.
  const bool owned = ownerWindow != nullptr && ownerWindow->isVisible();
  const QRect area = AvailableArea(ownerWindow);
  MessageBoxWindow box(owned ? ownerWindow : nullptr, text, caption, type, area.width());
  box.setWindowModality(owned ? Qt::WindowModal : Qt::ApplicationModal);
  box.move(CentredTopLeft(box.size(), ownerWindow != nullptr ? FrameRect(ownerWindow) : area, area));
  box.exec();
  return box.answer() != 0 ? box.answer() : IDOK;
}
