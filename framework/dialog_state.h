#pragma once

#include "framework/dialog_template.h"
#include "framework/icon.h"
#include "framework/ui_change.h"
#include "framework/win_types.h"

#include <string>
#include <vector>

// What a dialog's window and controls show right now. The dialog keeps it;
// backends draw it and tests read it.
struct ControlState {
  int id = 0;
  const DlgItemTemplate* item = nullptr; // nullptr for the window itself
  std::string text;
  bool enabled = true;
  bool visible = true;
  HICON icon;    // static icon control
  int pos = 0;   // progress bar
  int lower = 0; // progress bar range
  int upper = 100;
};

// An item a program appended to the system menu, below Close.
struct SysMenuItem {
  UINT id = 0; // the command it sends (0: a separator)
  std::string text;
  bool enabled = true;
};

struct DialogState {
  unsigned templateId = 0;
  ControlState window; // id 0: title, enabled, visible
  HICON bigIcon;
  HICON smallIcon;
  int focus = 0; // id of the control with the focus, 0: none
  bool hasSysMenu = false;
  SysMenuClose close = SysMenuClose::Enabled;
  std::vector<SysMenuItem> menuItems; // appended to the system menu, in order
  std::vector<ControlState> controls; // template order

  // The control with this id (the first one for a repeated id), the window
  // for id 0, nullptr when missing.
  const ControlState* Find(int id) const;
  ControlState* Find(int id);
};
