#pragma once

#include "framework/icon.h"

#include <string>

// One change of a dialog's window or of one of its controls, as every backend
// sees it. Control 0 is the window itself (its title, its icons).
enum class ChangeKind : std::uint8_t {
  Text,          // text: the new text
  Enable,        // flag: enabled
  Show,          // flag: visible
  Focus,         // control: the control that has the focus now (0: none)
  Progress,      // value: the bar's position
  ProgressRange, // value: lower bound, value2: upper bound
  Icon,          // icon: a static icon control's picture (nullptr: none)
  WindowIcon,    // icon, flag: true for the big icon, false for the small one
  SysMenuClose,  // value: the Close item's state (SysMenuClose)
  SysMenuItem,   // value: an appended item's command id (0: a separator), text, flag: enabled
};

// The state of the system menu's Close item. Greyed or removed, the window's
// close box and Alt+F4 do nothing.
enum class SysMenuClose : std::uint8_t { Enabled, Grayed, Removed };

struct UiChange {
  ChangeKind kind;
  int control = 0;
  std::string text;
  bool flag = false;
  int value = 0;
  int value2 = 0;
  HICON icon;
};

const char* ToString(ChangeKind kind) noexcept;
const char* ToString(SysMenuClose state) noexcept;
// One line for logs and test failures, e.g. "text 1003 \"...\"".
std::string Describe(const UiChange& change);
