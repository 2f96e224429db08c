/*
 * Puts the text into the dialog's status control, then passes its meaning on.
 */
#include "app/status_line.h"

#include "app/dialog_ids.h"
#include "framework/backend.h"
#include "framework/cdialog.h"

void ShowStatusLine(CDialog& dialog, tq::StatusMeaning meaning, const char* text) {
  dialog.SetDlgItemTextA(IDC_STATUS, text);
  Tell(dialog, tq::StatusLine{meaning, text});
}
