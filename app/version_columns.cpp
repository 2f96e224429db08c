/*
 * Fills the version and sum boxes in the dialog's two columns and makes up their spoken names. Two
 * constant tables of control ids, one for each column, serve both jobs, so a box is named from the
 * same ids it is filled by. The right column shows either a record or the targets of the carried
 * images, and whichever call came last stands.
 */
#include "app/version_columns.h"

#include "app/dialog_ids.h"
#include "framework/cwnd.h"
#include "resources/texts.h"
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
  int group;    // its caption
  int fw1Label; // the rows' labels
  int fw2Label;
};

// The ids are matched to Column's fields by position. All are plain ints, so the compiler would
// not notice two that changed places.
constexpr Column kBefore{IDC_FW1_VERSION_BEFORE, IDC_FW1_SUM_BEFORE, IDC_FW2_VERSION_BEFORE,
                         IDC_FW2_SUM_BEFORE,     IDC_GROUP_BEFORE,   IDC_FW1_LABEL_BEFORE,
                         IDC_FW2_LABEL_BEFORE};
constexpr Column kAfter{IDC_FW1_VERSION_AFTER, IDC_FW1_SUM_AFTER,   IDC_FW2_VERSION_AFTER, IDC_FW2_SUM_AFTER,
                        IDC_GROUP_AFTER,       IDC_FW1_LABEL_AFTER, IDC_FW2_LABEL_AFTER};

// A control's text as the dialog shows it, without the label's closing colon.
std::string ShownText(const CWnd& dialog, int id) {
  char text[256] = {};
  dialog.GetDlgItemTextA(id, text, sizeof text);
  std::string shown = text;
  const std::string colon = texts::access::kLabelEnd;
  // The length is checked first because the subtraction is unsigned: for a text shorter than the
  // colon it would wrap round and compare would throw. Lengths are in bytes, so a colon of several
  // bytes is removed whole.
  if (shown.size() >= colon.size() && shown.compare(shown.size() - colon.size(), colon.size(), colon) == 0) {
    shown.erase(shown.size() - colon.size());
  }
  return shown;
}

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

std::string VersionBoxName(const CWnd& dialog, int id) {
  for (const Column& column : {kBefore, kAfter}) {
    // The version and sum boxes of one row share its label; the name's pattern tells them apart,
    // and the group's caption tells the columns apart.
    const struct {
      int box;
      int label;
      const char* name;
    } boxes[] = {{column.fw1Version, column.fw1Label, texts::access::kVersionBox},
                 {column.fw1Sum, column.fw1Label, texts::access::kSumBox},
                 {column.fw2Version, column.fw2Label, texts::access::kVersionBox},
                 {column.fw2Sum, column.fw2Label, texts::access::kSumBox}};
    for (const auto& box : boxes) {
      if (box.box == id) {
        return texts::Fill(box.name, {ShownText(dialog, box.label), ShownText(dialog, column.group)});
      }
    }
  }
  return {};
}

void ShowTargetVersions(CWnd& dialog) {
  // Emptied first, or the boxes of an image that is not present would keep what ShowVersionsAfter
  // put there.
  for (int id : {kAfter.fw1Version, kAfter.fw1Sum, kAfter.fw2Version, kAfter.fw2Sum}) {
    dialog.SetDlgItemTextA(id, "");
  }
  const TargetVersion& carried = TargetVersionTable[0];
  // Each image is judged alone: with only image 2 present, the firmware 1 boxes stay empty and the
  // other two are filled.
  if (FindFirmwareImage(1).present()) {
    dialog.SetDlgItemTextA(kAfter.fw1Version, carried.firmware1Version);
    dialog.SetDlgItemTextA(kAfter.fw1Sum, carried.firmware1Sum);
  }
  if (FindFirmwareImage(2).present()) {
    dialog.SetDlgItemTextA(kAfter.fw2Version, carried.firmware2Version);
    dialog.SetDlgItemTextA(kAfter.fw2Sum, carried.firmware2Sum);
  }
}
