#include "framework/qt/qt_window.h"

#include "framework/qt/qt_backend.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

namespace {

bool Has(const DlgItemTemplate* item, unsigned bit) {
  return item != nullptr && (item->style & bit) != 0;
}

Qt::Alignment TextAlignment(const DlgItemTemplate* item, Qt::Alignment vertical) {
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (Has(item, ctl::kCentre)) {
    horizontal = Qt::AlignHCenter;
  } else if (Has(item, ctl::kRight)) {
    horizontal = Qt::AlignRight;
  }
  return horizontal | vertical;
}

// Edits keep CR LF line ends in their text; Qt wants LF alone.
QString DisplayText(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// Read-only edits are drawn on the window's colour, as the system draws them.
void GreyBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  widget->setPalette(palette);
}

constexpr int kIconSize = 32; // the system's icon size at 96 dpi

} // namespace

QIcon ToQIcon(const HICON& icon) {
  if (!icon) {
    return {};
  }
  if (icon->source == IconImage::Source::System) {
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    if (icon->id == IDI_WARNING) {
      which = QStyle::SP_MessageBoxWarning;
    } else if (icon->id == IDI_ERROR) {
      which = QStyle::SP_MessageBoxCritical;
    }
    return QApplication::style()->standardIcon(which);
  }
  QByteArray data(reinterpret_cast<const char*>(icon->bytes.data()),
                  static_cast<qsizetype>(icon->bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QIcon result;
  // An .ico holds several sizes; take every picture.
  do {
    QImage image = reader.read();
    if (!image.isNull()) {
      result.addPixmap(QPixmap::fromImage(image));
    }
  } while (reader.jumpToNextImage());
  return result;
}

DialogWindow::DialogWindow(CDialog& dialog) : QWidget(nullptr), dialog_(dialog) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  Build();
  // Focus moved by the user (Tab, a click) is the dialog's focus too.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const auto& [id, widget] : controls_) {
      if (now != nullptr && (now == widget || widget->isAncestorOf(now))) {
        dialog_.UserMovedFocus(id);
        return;
      }
    }
  });
}

void DialogWindow::Build() {
  const DlgTemplate& tpl = dialog_.Template();
  QFont font(QString::fromUtf8(QtBackend::FontFamilyFor(tpl.fontName)));
  font.setPixelSize((tpl.pointSize * 96 + 36) / 72);
  setFont(font);
  int cx = 0;
  int cy = 0;
  QtBackend::BaseUnits(tpl, cx, cy);
  QRect client = QtBackend::ToPixels(DlgRect{0, 0, tpl.cx, tpl.cy}, cx, cy);
  setFixedSize(client.size());
  setWindowTitle(QString::fromUtf8(dialog_.State().window.text.c_str()));
  setWindowModality(Qt::ApplicationModal);

  for (const ControlState& state : dialog_.State().controls) {
    QWidget* widget = MakeControl(state);
    widget->setGeometry(QtBackend::ToPixels(state.item->rect, cx, cy));
    if (state.item->kind == CtlKind::StaticIcon) {
      widget->resize(kIconSize, kIconSize); // the control takes the icon's size
    }
    widget->setEnabled(state.enabled);
    if (!state.visible) {
      widget->hide();
    }
    widget->installEventFilter(this);
    widget->setObjectName(QStringLiteral("ctl%1").arg(state.id));
    controls_.emplace_back(state.id, widget);
  }
  UpdateWindowFlags();
}

QWidget* DialogWindow::MakeControl(const ControlState& state) {
  const DlgItemTemplate* item = state.item;
  const int id = state.id;
  const QString text = DisplayText(state.text);
  QWidget* widget = nullptr;
  switch (item->kind) {
  case CtlKind::PushButton:
  case CtlKind::DefPushButton: {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false); // Enter is the dialog's business, not the focused button's
    button->setDefault(item->kind == CtlKind::DefPushButton);
    connect(button, &QPushButton::clicked, this, [this, id] { dialog_.ClickButton(id); });
    widget = button;
    break;
  }
  case CtlKind::Edit:
    if (Has(item, ctl::kMultiline)) {
      auto* edit = new QPlainTextEdit(this);
      edit->setPlainText(text);
      edit->setReadOnly(Has(item, ctl::kReadOnly));
      edit->setLineWrapMode(Has(item, ctl::kAutoHScroll) ? QPlainTextEdit::NoWrap
                                                         : QPlainTextEdit::WidgetWidth);
      edit->setVerticalScrollBarPolicy(Has(item, ctl::kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                : Qt::ScrollBarAlwaysOff);
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      if (!Has(item, ctl::kBorder)) {
        edit->setFrameShape(QFrame::NoFrame);
      }
      if (!Has(item, ctl::kReadOnly)) {
        connect(edit, &QPlainTextEdit::textChanged, this,
                [this, id, edit] { dialog_.UserEditedText(id, edit->toPlainText().toStdString()); });
      }
      widget = edit;
    } else {
      auto* edit = new QLineEdit(text, this);
      edit->setReadOnly(Has(item, ctl::kReadOnly));
      edit->setAlignment(TextAlignment(item, Qt::AlignVCenter));
      edit->setFrame(Has(item, ctl::kBorder));
      edit->setTextMargins(0, 0, 0, 0);
      if (!Has(item, ctl::kReadOnly)) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, id](const QString& s) { dialog_.UserEditedText(id, s.toStdString()); });
      }
      widget = edit;
    }
    if (Has(item, ctl::kReadOnly)) {
      GreyBackground(widget);
    }
    break;
  case CtlKind::StaticText: {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    bool oneLine = Has(item, ctl::kCentreVertical);
    label->setAlignment(TextAlignment(item, oneLine ? Qt::AlignVCenter : Qt::AlignTop));
    label->setWordWrap(!oneLine);
    widget = label;
    break;
  }
  case CtlKind::StaticIcon: {
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget = label;
    break;
  }
  case CtlKind::GroupBox: {
    auto* group = new QGroupBox(text, this);
    // The caption sits on the frame's top line, as the system draws group boxes.
    const int half = QFontMetrics(font()).height() / 2;
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 6px; padding: 0px 2px; }")
            .arg(half));
    widget = group;
    break;
  }
  case CtlKind::ProgressBar: {
    auto* bar = new QProgressBar(this);
    bar->setRange(state.lower, state.upper);
    bar->setValue(state.pos);
    bar->setTextVisible(false);
    widget = bar;
    break;
  }
  }
  widget->setFocusPolicy(Has(item, ctl::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  if (item->kind == CtlKind::StaticText || item->kind == CtlKind::StaticIcon ||
      item->kind == CtlKind::GroupBox || item->kind == CtlKind::ProgressBar) {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  return widget;
}

QWidget* DialogWindow::Control(int id) const {
  for (const auto& [controlId, widget] : controls_) {
    if (controlId == id) {
      return widget;
    }
  }
  return nullptr;
}

void DialogWindow::SetText(QWidget* widget, const std::string& text) {
  const QString s = DisplayText(text);
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(s);
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(s);
    line->setCursorPosition(0);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    if (edit->toPlainText() != s) {
      edit->setPlainText(s);
    }
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(s);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(s);
  }
}

void DialogWindow::Apply(const UiChange& change) {
  QWidget* widget = change.control == 0 ? this : Control(change.control);
  switch (change.kind) {
  case ChangeKind::Text:
    if (change.control == 0) {
      setWindowTitle(QString::fromUtf8(change.text.c_str()));
    } else if (widget) {
      SetText(widget, change.text);
    }
    break;
  case ChangeKind::Enable:
    if (widget) {
      widget->setEnabled(change.flag);
    }
    break;
  case ChangeKind::Show:
    if (widget && widget != this) {
      widget->setVisible(change.flag);
    }
    break;
  case ChangeKind::Focus:
    if (QWidget* target = Control(change.control)) {
      target->setFocus(Qt::OtherFocusReason);
    }
    break;
  case ChangeKind::Progress:
  case ChangeKind::ProgressRange:
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
      if (change.kind == ChangeKind::ProgressRange) {
        bar->setRange(change.value, change.value2);
      } else {
        bar->setValue(change.value);
      }
    }
    break;
  case ChangeKind::Icon:
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      QIcon icon = ToQIcon(change.icon);
      label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));
    }
    break;
  case ChangeKind::WindowIcon:
    (change.flag ? bigIcon_ : smallIcon_) = ToQIcon(change.icon);
    UpdateWindowIcon();
    break;
  case ChangeKind::SysMenuClose:
    UpdateWindowFlags();
    break;
  }
}

void DialogWindow::UpdateWindowIcon() {
  QIcon icon;
  for (const QIcon* source : {&bigIcon_, &smallIcon_}) {
    for (const QSize& size : source->availableSizes()) {
      icon.addPixmap(source->pixmap(size));
    }
    if (source->availableSizes().isEmpty() && !source->isNull()) {
      icon.addPixmap(source->pixmap(kIconSize, kIconSize));
    }
  }
  setWindowIcon(icon);
}

void DialogWindow::UpdateWindowFlags() {
  const DlgTemplate& tpl = dialog_.Template();
  const DialogState& state = dialog_.State();
  Qt::WindowFlags flags = (tpl.style & dlgstyle::kAppWindow) ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
  if (state.hasSysMenu) {
    flags |= Qt::WindowSystemMenuHint;
    // Greyed or removed, Close takes the close box with it.
    if (state.close == SysMenuClose::Enabled) {
      flags |= Qt::WindowCloseButtonHint;
    }
  }
  if (tpl.style & dlgstyle::kMinimizeBox) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if (tpl.style & dlgstyle::kMaximizeBox) {
    flags |= Qt::WindowMaximizeButtonHint;
  }
  if (flags == windowFlags()) {
    return;
  }
  const bool shown = isVisible();
  setWindowFlags(flags); // hides the window
  if (shown) {
    show();
  }
}

bool DialogWindow::HandleKey(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    dialog_.PressKey(DialogKey::Enter);
    return true;
  }
  if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
    dialog_.PressKey(DialogKey::Escape);
    return true;
  }
  if (key == Qt::Key_F4 && mods == Qt::AltModifier) {
    dialog_.PressKey(DialogKey::AltF4);
    return true;
  }
  return false;
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event)) {
    QWidget::keyPressEvent(event);
  }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // Enter, Esc and Alt+F4 belong to the dialog whichever control has the focus.
  if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window goes only when the dialog ends; a close request is the
  // dialog's to answer (nothing when Close is greyed or removed).
  event->ignore();
  dialog_.RequestClose();
}
