#pragma once

#include "framework/cdialog.h"

#include <QIcon>
#include <QWidget>

#include <map>
#include <vector>

class QCloseEvent;
class QEventLoop;

// A dialog's window: the template's controls as widgets, kept in step with
// the dialog's state, and the user's clicks and keys handed to the dialog.
class DialogWindow final : public QWidget {
public:
  explicit DialogWindow(CDialog& dialog);

  CDialog& dialog() const noexcept { return dialog_; }
  // The widget of the first control with this id (nullptr: none).
  QWidget* Control(int id) const;
  void Apply(const UiChange& change);

  // The modal loop that runs the window, while it runs.
  QEventLoop* loop = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Build();
  QWidget* MakeControl(const ControlState& state);
  void SetText(QWidget* widget, const std::string& text);
  void UpdateWindowFlags();
  void UpdateWindowIcon();
  bool HandleKey(QKeyEvent* event);

  CDialog& dialog_;
  std::vector<std::pair<int, QWidget*>> controls_; // template order
  QIcon bigIcon_;
  QIcon smallIcon_;
};

// The picture of an icon (system or resource); null when there is none.
QIcon ToQIcon(const HICON& icon);
