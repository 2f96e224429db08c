#pragma once

#include "framework/cdialog.h"

#include <QIcon>
#include <QWidget>

#include <map>
#include <vector>

class QCloseEvent;
class QContextMenuEvent;
class QEventLoop;

// A dialog's window: the template's controls as widgets, kept in step with
// the dialog's state, and the user's clicks and keys handed to the dialog.
class DialogWindow final : public QWidget {
public:
  // Placed centred on owner's window (the screen's free area without one).
  DialogWindow(CDialog& dialog, const QWidget* owner);

  CDialog& dialog() const noexcept { return dialog_; }
  // The widget of the first control with this id (nullptr: none).
  QWidget* Control(int id) const;
  void Apply(const UiChange& change);

  // The modal loop that runs the window, while it runs.
  QEventLoop* loop = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  // The window's menu: the items the dialog appended to its system menu,
  // which Qt cannot put in the window manager's own menu; a right click on
  // the window, Shift+F10 or the menu key.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Build(const QRect& area);
  // Sets the font that lets the window fit the area; returns its pixel size.
  int FitFont(const QRect& area);
  void AddControls(int pixels);
  QWidget* MakeControl(const ControlState& state);
  QWidget* MakeButton(const ControlState& state);
  QWidget* MakeEdit(const ControlState& state);
  QWidget* MakeMultilineEdit(const ControlState& state);
  QWidget* MakeLineEdit(const ControlState& state);
  QWidget* MakeStatic(const ControlState& state);
  QWidget* MakeGroupBox(const ControlState& state);
  void UpdateDefaultButton();
  void SetText(QWidget* widget, const std::string& text);
  void ApplyText(const UiChange& change, QWidget* widget);
  void ApplyProgress(const UiChange& change, QWidget* widget);
  void ApplyIcon(const UiChange& change, QWidget* widget);
  void UpdateWindowFlags();
  void UpdateWindowIcon();
  // The names the dialog gives controls for screen readers, as they are now.
  void UpdateAccessibleNames();
  bool HandleKey(QKeyEvent* event);
  // The window's menu at that place on the screen; false when it has no item.
  bool ShowWindowMenu(const QPoint& at);

  CDialog& dialog_;
  std::vector<std::pair<int, QWidget*>> controls_; // template order
  QIcon bigIcon_;
  QIcon smallIcon_;
  int iconSize_ = 32;
};

// The screen area windows may take near `near` (the primary screen without one).
QRect AvailableArea(const QWidget* near);
// What the window manager's frame adds to a window's size: the most that a
// shown window has, else a typical frame.
QSize FrameExtra();
// A window's frame on the screen, or where it will be before it is shown.
QRect FrameRect(const QWidget* window);
// Where a window of this client size goes so that its frame is centred on
// target and inside area.
QPoint CentredTopLeft(const QSize& client, const QRect& target, const QRect& area);

// Installed on the application: the presses of a held key's repeats never
// reach a window, for the keys that answer a dialog or press a button
// (Enter, Esc, Alt+F4, Space). So one Enter acts once: held down on the
// terms, or begun in another window, it presses nothing in the dialog that
// opens next; only a press of its own does.
class KeyRepeatFilter final : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::map<int, quint64> released_; // key -> time of its last release
};

// The picture of an icon (system or resource); null when there is none.
QIcon ToQIcon(const HICON& icon);

// Tells screen readers that a dialog's window is a dialog (a plain widget
// would be a filler). Once per process.
void InstallDialogAccessibility();
