#include "framework/qt/qt_message_box.h"

#include "framework/line_wrap.h"
#include "framework/message_box.h"
#include "framework/qt/qt_backend.h"
#include "resources/texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kIconSize = 32;      // the system's icon size at 96 dpi
constexpr int kButtonWidth = 80;   // about 50 dialog units, the system's button width
constexpr int kMinTextWidth = 160; // never narrower than this on a small screen

// What a screen reader calls the icon: the box's kind.
const char* IconName(unsigned type) {
  switch (type & MB_ICONMASK) {
  case MB_ICONERROR:
    return texts::box::kError;
  case MB_ICONWARNING:
    return texts::box::kWarning;
  case MB_ICONINFORMATION:
    return texts::box::kInformation;
  default:
    return "";
  }
}

QIcon BoxIcon(unsigned type) {
  switch (type & MB_ICONMASK) {
  case MB_ICONERROR:
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
  case MB_ICONQUESTION:
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  case MB_ICONWARNING:
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  case MB_ICONINFORMATION:
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
  default:
    return {};
  }
}

QFont BoxFont() {
  // The dialogs' Japanese font at 9 points (96 dpi), as the system's message font.
  QFont font(QString::fromUtf8(QtBackend::FontFamilyFor(nullptr)));
  font.setPixelSize(12);
  return font;
}

} // namespace

MessageBoxWindow::MessageBoxWindow(QWidget* parent, const char* text, const char* caption, unsigned type,
                                   int availableWidth)
    : QDialog(parent), text_(QString::fromUtf8(text)) {
  text_.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text_.replace(QChar('\r'), QChar('\n'));
  setFont(BoxFont());
  setWindowTitle(QString::fromUtf8(caption));
  // A screen reader reads the box by its caption, then what it says.
  setAccessibleName(windowTitle());
  setAccessibleDescription(text_);
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint;
  if ((type & MB_TOPMOST) != 0) {
    flags |= Qt::WindowStaysOnTopHint;
  }
  setWindowFlags(flags);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(16);
  const bool withIcon = AddIcon(*grid, type);
  AddText(*grid, MaxTextWidth(availableWidth) - (withIcon ? kIconSize + 12 : 0));
  AddButtons(*grid, type);

  // As wide as the text and the caption need, no wider than the screen allows.
  grid->activate();
  const QSize hint = sizeHint();
  const int captionWidth = std::min(CaptionWidth(windowTitle(), font()), availableWidth);
  setFixedSize(std::max(hint.width(), captionWidth), hint.height());
}

bool MessageBoxWindow::AddIcon(QGridLayout& grid, unsigned type) {
  const QIcon icon = BoxIcon(type);
  if (icon.isNull()) {
    return false;
  }
  auto* picture = new QLabel(this);
  picture->setPixmap(icon.pixmap(kIconSize, kIconSize));
  picture->setFixedSize(kIconSize, kIconSize);
  picture->setAccessibleName(QString::fromUtf8(IconName(type)));
  grid.addWidget(picture, 0, 0, Qt::AlignTop);
  return true;
}

void MessageBoxWindow::AddText(QGridLayout& grid, int maxWidth) {
  // Lines break where the text breaks them; only a line too wide for any box
  // is broken further.
  const QFontMetrics metrics(font());
  const std::string utf8 = text_.toStdString();
  const std::vector<std::string> lines =
      WrapLines(utf8, std::max(maxWidth, kMinTextWidth), [&](std::string_view s) {
        return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
      });
  QStringList shown;
  for (const std::string& line : lines) {
    shown << QString::fromStdString(line);
  }
  label_ = new QLabel(shown.join(QChar('\n')), this);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(false);
  label_->setTextInteractionFlags(Qt::NoTextInteraction);
  grid.addWidget(label_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

void MessageBoxWindow::AddButtons(QGridLayout& grid, unsigned type) {
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  buttons->addWidget(ok_);
  connect(ok_, &QPushButton::clicked, this, [this] {
    answer_ = IDOK;
    done(QDialog::Accepted);
  });
  if ((type & MB_TYPEMASK) == MB_OKCANCEL) {
    cancel_ = new QPushButton(QString::fromUtf8(texts::box::kCancel), this);
    buttons->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] {
      answer_ = IDCANCEL;
      done(QDialog::Rejected);
    });
  }
  buttons->addStretch(1);
  grid.addLayout(buttons, 1, 0, 1, 2);
  for (QPushButton* button : {ok_, cancel_}) {
    if (button != nullptr) {
      button->setMinimumWidth(kButtonWidth);
      button->setAutoDefault(true); // Enter presses the focused button
    }
  }
  default_ = (type & MB_DEFBUTTON2) != 0 && cancel_ != nullptr ? cancel_ : ok_;
  default_->setDefault(true);
  default_->setFocus(Qt::OtherFocusReason);
}

QString MessageBoxWindow::shownText() const {
  return label_->text();
}

int MessageBoxWindow::MaxTextWidth(int availableWidth) {
  return std::max(availableWidth * 3 / 4 - 2 * 16, kMinTextWidth);
}

int MessageBoxWindow::CaptionWidth(const QString& caption, const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // Window icon, minimise-free frame buttons and the borders: about six line heights.
  return metrics.horizontalAdvance(caption) + 6 * metrics.height();
}

void MessageBoxWindow::reject() {
  // Closed without a button: Cancel when there is one, else the only button.
  answer_ = cancel_ != nullptr ? IDCANCEL : IDOK;
  QDialog::reject();
}
