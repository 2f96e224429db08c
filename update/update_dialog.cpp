/*
 * Starts the update procedure for the dialog and fills its two version columns. The left column
 * takes a scanner's record. The right one is shared: ShowTargetVersions puts the carried versions
 * there and ShowVersionsAfter a scanner's record, so whichever ran last is what shows.
 */
#include "update/update_dialog.h"

#include "resources/resource_ids.h"
#include "update/download_run.h"
#include "update/images.h"
#include "update/targets.h"

#include <cstring>
#include <string>

namespace {

// A reported field is meant to be NUL-terminated; never read past its end.
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
  // The copy adds the NUL that SetDlgItemTextA needs, even when the field fills its array without
  // one.
  return std::string(field, ::strnlen(field, N));
}

} // namespace

std::uint32_t CUpdateDialog::DownloadThread() {
  return update::DownloadRun(*this).Run();
}

void CUpdateDialog::ShowCurrentVersions(const TQ_DV_INFO& info) {
  SetDlgItemTextA(IDC_FW1_VERSION_BEFORE, FieldText(info.szFw1Version).c_str());
  SetDlgItemTextA(IDC_FW1_SUM_BEFORE, FieldText(info.szFw1Sum).c_str());
  SetDlgItemTextA(IDC_FW2_VERSION_BEFORE, FieldText(info.szFw2Version).c_str());
  SetDlgItemTextA(IDC_FW2_SUM_BEFORE, FieldText(info.szFw2Sum).c_str());
}

void CUpdateDialog::ShowVersionsAfter(const TQ_DV_INFO& info) {
  SetDlgItemTextA(IDC_FW1_VERSION_AFTER, FieldText(info.szFw1Version).c_str());
  SetDlgItemTextA(IDC_FW1_SUM_AFTER, FieldText(info.szFw1Sum).c_str());
  SetDlgItemTextA(IDC_FW2_VERSION_AFTER, FieldText(info.szFw2Version).c_str());
  SetDlgItemTextA(IDC_FW2_SUM_AFTER, FieldText(info.szFw2Sum).c_str());
}

void ShowTargetVersions(CWnd& dialog) {
  // Emptied first, so that the fields of an absent image stay blank and show no text from an
  // earlier call.
  for (int id : {IDC_FW1_VERSION_AFTER, IDC_FW1_SUM_AFTER, IDC_FW2_VERSION_AFTER, IDC_FW2_SUM_AFTER}) {
    dialog.SetDlgItemTextA(id, "");
  }
  // Row 0 is the one an updated scanner must report. Its texts are NUL-terminated literals, so
  // they go to the controls directly, without FieldText.
  const TargetVersion& carried = TargetVersionTable[0];
  if (FindFirmwareImage(1).present()) {
    dialog.SetDlgItemTextA(IDC_FW1_VERSION_AFTER, carried.firmware1Version);
    dialog.SetDlgItemTextA(IDC_FW1_SUM_AFTER, carried.firmware1Sum);
  }
  if (FindFirmwareImage(2).present()) {
    dialog.SetDlgItemTextA(IDC_FW2_VERSION_AFTER, carried.firmware2Version);
    dialog.SetDlgItemTextA(IDC_FW2_SUM_AFTER, carried.firmware2Sum);
  }
}
