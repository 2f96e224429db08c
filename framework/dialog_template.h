#pragma once

#include <cstdint>
#include <span>

// Dialog templates: a dialog and its controls, positions and sizes in dialog
// units (x: 1/4 of the font's average character width, y: 1/8 of its
// height). Plain aggregates, so templates are constexpr tables.

enum class CtlKind : std::uint8_t {
  PushButton,
  DefPushButton, // the button that Enter presses
  Edit,
  StaticText,
  StaticIcon,
  GroupBox,
  ProgressBar,
};

// Control style bits (our own values; each applies to the kinds named).
namespace ctl {
inline constexpr unsigned kTabStop = 1u << 0;         // any: reached by Tab, first one gets the focus
inline constexpr unsigned kDisabled = 1u << 1;        // any: starts disabled
inline constexpr unsigned kHidden = 1u << 2;          // any: starts hidden
inline constexpr unsigned kMultiline = 1u << 3;       // edit
inline constexpr unsigned kReadOnly = 1u << 4;        // edit
inline constexpr unsigned kBorder = 1u << 5;          // edit
inline constexpr unsigned kVScroll = 1u << 6;         // edit: vertical scroll bar
inline constexpr unsigned kAutoHScroll = 1u << 7;     // edit: scrolls sideways instead of wrapping
inline constexpr unsigned kCentre = 1u << 8;          // edit, static text: centred horizontally
inline constexpr unsigned kRight = 1u << 9;           // edit, static text: right-aligned
inline constexpr unsigned kCentreVertical = 1u << 10; // static text: one line, centred vertically
inline constexpr unsigned kSmooth = 1u << 11;         // progress bar: a solid bar, not blocks
} // namespace ctl

// Dialog style bits.
namespace dlgstyle {
inline constexpr unsigned kCaption = 1u << 0;
inline constexpr unsigned kSysMenu = 1u << 1; // has a system menu with a Close item
inline constexpr unsigned kModalFrame = 1u << 2;
inline constexpr unsigned kVisible = 1u << 3;
inline constexpr unsigned kMinimizeBox = 1u << 4;
inline constexpr unsigned kMaximizeBox = 1u << 5;
inline constexpr unsigned kAppWindow = 1u << 6; // shown in the task bar
} // namespace dlgstyle

// Dialog units.
struct DlgRect {
  int x;
  int y;
  int cx;
  int cy;
};

struct DlgItemTemplate {
  int id;
  CtlKind kind;
  DlgRect rect;
  const char* text; // UTF-8; nullptr or "" for none
  unsigned style;   // ctl:: bits
};

struct DlgTemplate {
  unsigned id; // resource id, names the dialog in logs and tests
  int cx;      // client size in dialog units
  int cy;
  const char* fontName; // "MS UI Gothic", "MS Shell Dlg", ...; backends map it to an installed font
  int pointSize;
  const char* caption;                    // UTF-8
  unsigned style;                         // dlgstyle:: bits
  std::span<const DlgItemTemplate> items; // template order: tab and drawing order
};

// The item with this id, or nullptr.
constexpr const DlgItemTemplate* FindItem(const DlgTemplate& tpl, int id) {
  for (const DlgItemTemplate& item : tpl.items) {
    if (item.id == id) {
      return &item;
    }
  }
  return nullptr;
}
