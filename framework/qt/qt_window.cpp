#include "framework/qt/qt_window.h"

#include "framework/qt/qt_backend.h"
#include "framework/window_geometry.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <algorithm>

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

constexpr int kIconSize = 32;     // the system's icon size at 96 dpi
constexpr int kMinFontPixels = 7; // smaller than this nobody reads it
const QSize kTypicalFrame{8, 28}; // borders and title bar, until a shown window tells

wingeo::Rect ToRect(const QRect& r) {
  return wingeo::Rect{r.x(), r.y(), r.width(), r.height()};
}

} // namespace

QRect AvailableArea(const QWidget* near) {
  QScreen* screen = near != nullptr ? near->screen() : nullptr;
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QSize FrameExtra() {
  QSize extra;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowHandle() != nullptr) {
      const QSize frame = w->frameGeometry().size() - w->size();
      extra = extra.expandedTo(frame);
    }
  }
  return extra.isEmpty() ? kTypicalFrame : extra;
}

QRect FrameRect(const QWidget* window) {
  if (window->isVisible()) {
    return window->frameGeometry();
  }
  // Not shown yet: pos() is where its frame will go.
  return QRect(window->pos(), window->size() + FrameExtra());
}

QPoint CentredTopLeft(const QSize& client, const QRect& target, const QRect& area) {
  const QSize frame = client + FrameExtra();
  const wingeo::Point p =
      wingeo::CentredOn(wingeo::Size{frame.width(), frame.height()}, ToRect(target), ToRect(area));
  return QPoint(p.x, p.y);
}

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

bool KeyRepeatFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return QObject::eventFilter(watched, event);
  }
  const auto* key = static_cast<const QKeyEvent*>(event);
  const bool dialogKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                         key->key() == Qt::Key_Escape || key->key() == Qt::Key_F4 ||
                         key->key() == Qt::Key_Space;
  if (!dialogKey) {
    return QObject::eventFilter(watched, event);
  }
  const auto released = released_.find(key->key());
  if (type == QEvent::KeyRelease) {
    // Seen once per widget the event goes to; the time is the same.
    released_[key->key()] = key->timestamp();
    return QObject::eventFilter(watched, event);
  }
  // The window system repeats a held key as releases and presses at one
  // and the same time; Qt marks them only when it reads both together.
  const bool repeat = key->isAutoRepeat() || (key->timestamp() != 0 && released != released_.end() &&
                                              released->second == key->timestamp());
  return repeat || QObject::eventFilter(watched, event);
}

void InstallDialogAccessibility() {
  QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
    if (auto* window = dynamic_cast<DialogWindow*>(object)) {
      return new QAccessibleWidget(window, QAccessible::Dialog);
    }
    return nullptr;
  });
}

DialogWindow::DialogWindow(CDialog& dialog, const QWidget* owner) : QWidget(nullptr), dialog_(dialog) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  Build(AvailableArea(owner));
  // Placed once, centred on the owner or the screen; after that only the user moves it.
  move(CentredTopLeft(size(), owner != nullptr ? FrameRect(owner) : AvailableArea(owner),
                      AvailableArea(owner)));
  // Focus moved by the user (Tab, a click) is the dialog's focus too.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const auto& [id, widget] : controls_) {
      if (now != nullptr && (now == widget || widget->isAncestorOf(now))) {
        dialog_.UserMovedFocus(id);
        UpdateDefaultButton();
        return;
      }
    }
  });
}

void DialogWindow::Build(const QRect& area) {
  const int pixels = FitFont(area);
  setFixedSize(QtBackend::ClientSize(dialog_.Template(), pixels));
  setWindowTitle(QString::fromUtf8(dialog_.State().window.text.c_str()));
  setWindowModality(Qt::ApplicationModal);
  AddControls(pixels);
  UpdateAccessibleNames();
  UpdateWindowFlags();
  UpdateDefaultButton();
}

int DialogWindow::FitFont(const QRect& area) {
  const DlgTemplate& tpl = dialog_.Template();
  // A window larger than the screen's free area is drawn smaller, font and
  // layout together (the layout's units come from the font).
  const QSize frame = FrameExtra();
  const int nominal = QtBackend::NominalPixelSize(tpl);
  const int pixels = wingeo::FittingFontPixelSize(
      nominal, std::min(kMinFontPixels, nominal), wingeo::Size{area.width(), area.height()}, [&](int px) {
        const QSize client = QtBackend::ClientSize(tpl, px);
        return wingeo::Size{client.width() + frame.width(), client.height() + frame.height()};
      });
  QFont font(QString::fromUtf8(QtBackend::FontFamilyFor(tpl.fontName)));
  font.setPixelSize(pixels);
  setFont(font);
  iconSize_ = kIconSize * pixels / nominal;
  return pixels;
}

void DialogWindow::AddControls(int pixels) {
  int cx = 0;
  int cy = 0;
  QtBackend::BaseUnits(dialog_.Template(), pixels, cx, cy);
  for (const ControlState& state : dialog_.State().controls) {
    QWidget* widget = MakeControl(state);
    widget->setGeometry(QtBackend::ToPixels(state.item->rect, cx, cy));
    if (state.item->kind == CtlKind::StaticIcon) {
      widget->resize(iconSize_, iconSize_); // the control takes the icon's size
    }
    widget->setEnabled(state.enabled);
    if (!state.visible) {
      widget->hide();
    }
    widget->installEventFilter(this);
    widget->setObjectName(QStringLiteral("ctl%1").arg(state.id));
    controls_.emplace_back(state.id, widget);
  }
}

QWidget* DialogWindow::MakeButton(const ControlState& state) {
  const int id = state.id;
  auto* button = new QPushButton(DisplayText(state.text), this);
  button->setAutoDefault(false); // which button Enter presses is the dialog's business
  connect(button, &QPushButton::clicked, this, [this, id] { dialog_.ClickButton(id); });
  return button;
}

QWidget* DialogWindow::MakeEdit(const ControlState& state) {
  QWidget* widget = Has(state.item, ctl::kMultiline) ? MakeMultilineEdit(state) : MakeLineEdit(state);
  if (Has(state.item, ctl::kReadOnly)) {
    GreyBackground(widget);
  }
  return widget;
}

QWidget* DialogWindow::MakeMultilineEdit(const ControlState& state) {
  const DlgItemTemplate* item = state.item;
  const int id = state.id;
  auto* edit = new QPlainTextEdit(this);
  edit->setPlainText(DisplayText(state.text));
  edit->setReadOnly(Has(item, ctl::kReadOnly));
  edit->setLineWrapMode(Has(item, ctl::kAutoHScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  edit->setVerticalScrollBarPolicy(Has(item, ctl::kVScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!Has(item, ctl::kBorder)) {
    edit->setFrameShape(QFrame::NoFrame);
  }
  if (!Has(item, ctl::kReadOnly)) {
    connect(edit, &QPlainTextEdit::textChanged, this,
            [this, id, edit] { dialog_.UserEditedText(id, edit->toPlainText().toStdString()); });
  }
  return edit;
}

QWidget* DialogWindow::MakeLineEdit(const ControlState& state) {
  const DlgItemTemplate* item = state.item;
  const int id = state.id;
  auto* edit = new QLineEdit(DisplayText(state.text), this);
  edit->setReadOnly(Has(item, ctl::kReadOnly));
  edit->setAlignment(TextAlignment(item, Qt::AlignVCenter));
  edit->setFrame(Has(item, ctl::kBorder));
  edit->setTextMargins(0, 0, 0, 0);
  if (!Has(item, ctl::kReadOnly)) {
    connect(edit, &QLineEdit::textEdited, this,
            [this, id](const QString& s) { dialog_.UserEditedText(id, s.toStdString()); });
  }
  return edit;
}

QWidget* DialogWindow::MakeStatic(const ControlState& state) {
  auto* label = new QLabel(this);
  if (state.item->kind == CtlKind::StaticIcon) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
  }
  label->setText(DisplayText(state.text));
  label->setTextFormat(Qt::PlainText);
  const bool oneLine = Has(state.item, ctl::kCentreVertical);
  label->setAlignment(TextAlignment(state.item, oneLine ? Qt::AlignVCenter : Qt::AlignTop));
  label->setWordWrap(!oneLine);
  return label;
}

QWidget* DialogWindow::MakeGroupBox(const ControlState& state) {
  auto* group = new QGroupBox(DisplayText(state.text), this);
  // The caption sits on the frame's top line, as the system draws group boxes.
  const int half = QFontMetrics(font()).height() / 2;
  group->setStyleSheet(
      QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                     "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                     " left: 6px; padding: 0px 2px; }")
          .arg(half));
  return group;
}

QWidget* DialogWindow::MakeControl(const ControlState& state) {
  QWidget* widget = nullptr;
  switch (state.item->kind) {
  case CtlKind::PushButton:
  case CtlKind::DefPushButton:
    widget = MakeButton(state);
    break;
  case CtlKind::Edit:
    widget = MakeEdit(state);
    break;
  case CtlKind::StaticText:
  case CtlKind::StaticIcon:
    widget = MakeStatic(state);
    break;
  case CtlKind::GroupBox:
    widget = MakeGroupBox(state);
    break;
  case CtlKind::ProgressBar: {
    auto* bar = new QProgressBar(this);
    bar->setRange(state.lower, state.upper);
    bar->setValue(state.pos);
    bar->setTextVisible(false);
    widget = bar;
    break;
  }
  }
  const CtlKind kind = state.item->kind;
  const bool focusable =
      kind == CtlKind::PushButton || kind == CtlKind::DefPushButton || kind == CtlKind::Edit;
  widget->setFocusPolicy(!focusable                       ? Qt::NoFocus
                         : Has(state.item, ctl::kTabStop) ? Qt::StrongFocus
                                                          : Qt::ClickFocus);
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
    ApplyText(change, widget);
    UpdateAccessibleNames(); // a name may be made of labels and captions
    break;
  case ChangeKind::Enable:
    if (widget) {
      widget->setEnabled(change.flag);
    }
    UpdateDefaultButton();
    break;
  case ChangeKind::Show:
    if (widget && widget != this) {
      widget->setVisible(change.flag);
    }
    UpdateDefaultButton();
    break;
  case ChangeKind::Focus:
    if (QWidget* target = Control(change.control)) {
      target->setFocus(Qt::OtherFocusReason);
    }
    UpdateDefaultButton();
    break;
  case ChangeKind::Progress:
  case ChangeKind::ProgressRange:
    ApplyProgress(change, widget);
    break;
  case ChangeKind::Icon:
    ApplyIcon(change, widget);
    break;
  case ChangeKind::WindowIcon:
    (change.flag ? bigIcon_ : smallIcon_) = ToQIcon(change.icon);
    UpdateWindowIcon();
    break;
  case ChangeKind::SysMenuClose:
    UpdateWindowFlags();
    break;
  case ChangeKind::SysMenuItem:
    break; // the window's menu is made from the state when it opens
  }
}

void DialogWindow::ApplyText(const UiChange& change, QWidget* widget) {
  if (change.control == 0) {
    setWindowTitle(QString::fromUtf8(change.text.c_str()));
  } else if (widget) {
    SetText(widget, change.text);
  }
}

void DialogWindow::ApplyProgress(const UiChange& change, QWidget* widget) {
  auto* bar = qobject_cast<QProgressBar*>(widget);
  if (bar == nullptr) {
    return;
  }
  if (change.kind == ChangeKind::ProgressRange) {
    bar->setRange(change.value, change.value2);
  } else {
    bar->setValue(change.value);
  }
}

void DialogWindow::ApplyIcon(const UiChange& change, QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QIcon icon = ToQIcon(change.icon);
    label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(iconSize_, iconSize_));
  }
}

void DialogWindow::UpdateAccessibleNames() {
  for (const auto& [id, widget] : controls_) {
    const std::string name = dialog_.AccessibleName(id);
    if (!name.empty()) {
      widget->setAccessibleName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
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
  if (windowHandle() == nullptr) {
    setWindowFlags(flags); // not on the screen yet
    return;
  }
  // setWindowFlags would take the window off the screen and put it back,
  // where the window manager places it anew and gives it the focus: the
  // window jumps and a box it owns loses its place. Changed in place instead.
  overrideWindowFlags(flags);
  windowHandle()->setFlags(flags);
}

void DialogWindow::UpdateDefaultButton() {
  // The default frame goes where Enter would press: the focused button, else the template's default.
  const int id = dialog_.DefaultButton();
  for (const auto& [controlId, widget] : controls_) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      button->setDefault(controlId == id);
    }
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
  // The window's menu from the keyboard, whichever control has the focus.
  if ((key == Qt::Key_F10 && mods == Qt::ShiftModifier) || (key == Qt::Key_Menu && mods == Qt::NoModifier)) {
    return ShowWindowMenu(mapToGlobal(QPoint(0, 0)));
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

bool DialogWindow::ShowWindowMenu(const QPoint& at) {
  const DialogState& state = dialog_.State();
  if (!state.hasSysMenu) {
    return false;
  }
  QMenu menu(this);
  for (const SysMenuItem& item : state.menuItems) {
    if (item.id == 0) {
      if (!menu.isEmpty()) {
        menu.addSeparator();
      }
      continue;
    }
    QAction* action =
        menu.addAction(QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
    action->setData(item.id);
    action->setEnabled(item.enabled);
  }
  const QList<QAction*> actions = menu.actions();
  if (std::all_of(actions.begin(), actions.end(), [](const QAction* a) { return a->isSeparator(); })) {
    return false;
  }
  const QAction* chosen = menu.exec(at);
  if (chosen != nullptr) {
    // Once the menu is gone: the command may open windows of its own.
    dialog_.SysCommand(chosen->data().toUInt());
  }
  return true;
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard the menu opens at the window's top left, as a system
  // menu does; else where the click was.
  const QPoint at =
      event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(0, 0));
  if (ShowWindowMenu(at)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window goes only when the dialog ends; a close request is the
  // dialog's to answer (nothing when Close is greyed or removed).
  event->ignore();
  dialog_.RequestClose();
}
