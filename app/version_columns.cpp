#include "app/version_columns.h"

#include "app/dialog_ids.h"
#include "framework/cwnd.h"
#include "update/images.h"
#include "update/targets.h"

#include <cstring>
#include <string>

namespace {

// A reported field is meant to be NUL-terminated; never read past its end.
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

struct Column {
  int fw1Version;
  int fw1Sum;
  int fw2Version;
  int fw2Sum;
};

constexpr Column kBefore{IDC_FW1_VERSION_BEFORE, IDC_FW1_SUM_BEFORE, IDC_FW2_VERSION_BEFORE,
                         IDC_FW2_SUM_BEFORE};
constexpr Column kAfter{IDC_FW1_VERSION_AFTER, IDC_FW1_SUM_AFTER, IDC_FW2_VERSION_AFTER, IDC_FW2_SUM_AFTER};

void ShowRecord(CWnd& dialog, const Column& column, const TQ_DV_INFO& info) {
  dialog.SetDlgItemTextA(column.fw1Version, FieldText(info.szFw1Version).c_str());
  dialog.SetDlgItemTextA(column.fw1Sum, FieldText(info.szFw1Sum).c_str());
  dialog.SetDlgItemTextA(column.fw2Version, FieldText(info.szFw2Version).c_str());
  dialog.SetDlgItemTextA(column.fw2Sum, FieldText(info.szFw2Sum).c_str());
}

} // namespace

void ShowCurrentVersions(CWnd& dialog, const TQ_DV_INFO& info) {
  ShowRecord(dialog, kBefore, info);
}

void ShowVersionsAfter(CWnd& dialog, const TQ_DV_INFO& info) {
  ShowRecord(dialog, kAfter, info);
}

void ShowTargetVersions(CWnd& dialog) {
  for (int id : {kAfter.fw1Version, kAfter.fw1Sum, kAfter.fw2Version, kAfter.fw2Sum}) {
    dialog.SetDlgItemTextA(id, "");
  }
  const TargetVersion& carried = TargetVersionTable[0];
  if (FindFirmwareImage(1).present()) {
    dialog.SetDlgItemTextA(kAfter.fw1Version, carried.firmware1Version);
    dialog.SetDlgItemTextA(kAfter.fw1Sum, carried.firmware1Sum);
  }
  if (FindFirmwareImage(2).present()) {
    dialog.SetDlgItemTextA(kAfter.fw2Version, carried.firmware2Version);
    dialog.SetDlgItemTextA(kAfter.fw2Sum, carried.firmware2Sum);
  }
}
