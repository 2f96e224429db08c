#pragma once

#include <QDialog>
#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;

// A message box laid out like the system's: the icon, the text beside it and
// the buttons centred below. The box is as wide as the longest line of its
// text and its caption need; only a line wider than the widest box the
// screen allows is broken (at a character, WrapLines).
class MessageBoxWindow final : public QDialog {
public:
  // type: MB_ flags (buttons, icon, default button, topmost). availableWidth:
  // the width of the screen area the box may take.
  MessageBoxWindow(QWidget* parent, const char* text, const char* caption, unsigned type, int availableWidth);

  // The text as given (LF line ends) and as shown.
  const QString& text() const noexcept { return text_; }
  QString shownText() const;
  QLabel* textLabel() const noexcept { return label_; }
  QPushButton* defaultButton() const noexcept { return default_; }
  QPushButton* okButton() const noexcept { return ok_; }
  QPushButton* cancelButton() const noexcept { return cancel_; }
  // IDOK or IDCANCEL once closed.
  int answer() const noexcept { return answer_; }

  // The widest line of text a box may show on a screen area this wide.
  static int MaxTextWidth(int availableWidth);
  // What the title bar needs to show the caption whole: its text in a bold
  // font plus the window icon and the buttons of the frame.
  static int CaptionWidth(const QString& caption, const QFont& font);

protected:
  void reject() override; // Esc and the close box

private:
  bool AddIcon(QGridLayout& grid, unsigned type); // false: the type has no icon
  void AddText(QGridLayout& grid, int maxWidth);
  void AddButtons(QGridLayout& grid, unsigned type);

  QString text_;
  QLabel* label_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* default_ = nullptr;
  int answer_ = 0;
};
