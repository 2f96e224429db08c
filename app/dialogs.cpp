/*
 * Looks up a dialog template by its id, and checks at compile time that no control reaches outside
 * its dialog.
 */
#include "app/dialogs.h"

namespace {

// Every control of a template lies inside its dialog.
constexpr bool InsideDialog(const DlgTemplate& tpl) {
  for (const DlgItemTemplate& item : tpl.items) {
    // The scanner line, the lowest control of the main dialog, ends at 167 + 26 = 193, within its
    // 198.
    if (item.rect.x < 0 || item.rect.y < 0 || item.rect.x + item.rect.cx > tpl.cx ||
        item.rect.y + item.rect.cy > tpl.cy) {
      return false;
    }
  }
  return true;
}

static_assert(InsideDialog(dialogs::kDownloaderDialog));
static_assert(InsideDialog(dialogs::kLicenseDialog));

} // namespace

const DlgTemplate* FindDialogTemplate(unsigned id) noexcept {
  for (const DlgTemplate* tpl : {&dialogs::kDownloaderDialog, &dialogs::kLicenseDialog}) {
    if (tpl->id == id) {
      return tpl;
    }
  }
  return nullptr;
}
