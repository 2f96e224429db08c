#pragma once

#include "framework/backend.h"
#include "framework/dialog_template.h"

#include <functional>
#include <memory>

class QWidget;
class QRect;
class QSize;

// Real windows with Qt Widgets, laid out from the dialog templates. Build with
// TQ_WITH_QT; link tq_framework_qt.
class QtBackend final : public UiBackend {
public:
  // Makes the QApplication when there is none; argc and argv must outlive it.
  // When no window system can be reached (Qt's platform plugin gives up),
  // the program ends with status 1 after Qt's own words and a line that
  // says so, instead of Qt's abort.
  QtBackend(int& argc, char** argv);
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // The program as the desktop knows it: its desktop entry's name (which
  // also names the windows' class) and the icon every window and box shows.
  void Identify(const char* desktopName, const HICON& icon);
  // Whether an installed font has Japanese letters.
  static bool CanShowJapanese();

  // Called on the dialog's thread once a dialog's window is shown, inside its
  // modal loop (tests use it to act on the window).
  void OnShown(std::function<void(CDialog& dlg, QWidget* window)> hook);
  // The dialog's window and a control's widget while the window exists.
  QWidget* Window(const CDialog& dlg) const;
  QWidget* ControlWidget(const CDialog& dlg, int id) const;

  // The installed font family that stands for a template's font name.
  static const char* FontFamilyFor(const char* templateFont);
  // The template's font size in pixels at 96 dpi.
  static int NominalPixelSize(const DlgTemplate& tpl);
  // The font's base units in pixels: average character width and height, at
  // the nominal size or at a given pixel size.
  static void BaseUnits(const DlgTemplate& tpl, int& cxChar, int& cyChar);
  static void BaseUnits(const DlgTemplate& tpl, int pixelSize, int& cxChar, int& cyChar);
  // The dialog's client size with its font at that pixel size.
  static QSize ClientSize(const DlgTemplate& tpl, int pixelSize);
  // Dialog units to pixels with those base units.
  static QRect ToPixels(const DlgRect& rect, int cxChar, int cyChar);

  // UiBackend
  bool CreateDialogWindow(CDialog& dlg) override;
  void ControlChanged(CDialog& dlg, const UiChange& change) override;
  void RunModalLoop(CDialog& dlg) override;
  void Wake(CDialog& dlg) override;
  void DestroyDialogWindow(CDialog& dlg) override;
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override;
  void BringToFront() override;
  std::optional<std::string> AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) override;
  std::vector<std::pair<std::string, std::string>> Facts() const override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
