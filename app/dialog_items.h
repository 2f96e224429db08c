#pragma once

#include "framework/cwnd.h"

// Enables or disables a dialog's control; a missing one is left alone.
inline void EnableItem(CWnd& dialog, int id, bool enable) {
  if (CWnd* item = dialog.GetDlgItem(id)) {
    item->EnableWindow(enable ? TRUE : FALSE);
  }
}
