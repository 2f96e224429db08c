/*
 * Opens the main dialog's template on a headless backend, lets the functions under test fill the
 * version columns and reads the texts back. WithDialog runs each check while the dialog is up and
 * then closes it. The tests cover the target versions, which depend on the images installed, and
 * the fields of a device record, which either column can show.
 */
#include "app/dialog_ids.h"
#include "app/dialogs.h"
#include "app/version_columns.h"
#include "framework/framework.h"
#include "framework/headless/headless_backend.h"
#include "tests/update/support/images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

// The version columns of the main dialog.
namespace tq::test {
namespace {

// Both arrays list their items in the same order, version then sum for firmware 1 and then
// firmware 2, because one index picks the item and its expected text.
constexpr int kRight[] = {IDC_FW1_VERSION_AFTER, IDC_FW1_SUM_AFTER, IDC_FW2_VERSION_AFTER, IDC_FW2_SUM_AFTER};
constexpr int kLeft[] = {IDC_FW1_VERSION_BEFORE, IDC_FW1_SUM_BEFORE, IDC_FW2_VERSION_BEFORE,
                         IDC_FW2_SUM_BEFORE};

// n must not exceed N. When it equals N, no zero byte is left to end the text.
template <std::size_t N> void Set(char (&field)[N], const char* text, std::size_t n) {
  std::memset(field, 0, N);
  std::memcpy(field, text, n);
}

// The main dialog's template and nothing else.
class ColumnsDialog : public CDialog {
public:
  ColumnsDialog() : CDialog(dialogs::kDownloaderDialog) {}
};

class VersionsTest : public ::testing::Test {
protected:
  // Runs `check` on the dialog's thread.
  void WithDialog(const std::function<void(ColumnsDialog&, HeadlessDialog&)>& check) {
    ColumnsDialog dlg;
    // The script is registered before DoModal, which returns only once the dialog has ended; the
    // Escape after the check ends it.
    ui_.Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
      check(dlg, d);
      d.Key(DialogKey::Escape);
    });
    dlg.DoModal();
  }

  // The backend is declared before the scope that refers to it, so it is built first and destroyed
  // last.
  HeadlessBackend ui_;
  BackendScope scope_{ui_};
};

TEST_F(VersionsTest, TargetsOfThePresentImagesOnly) {
  const struct {
    const char* name;
    bool image1;
    bool image2;
    const char* expected[4];
  } cases[] = {
      {"both", true, true, {"V16 ", "E397", "V13 ", "B073"}},
      {"image 1 missing", false, true, {"", "", "V13 ", "B073"}},
      {"image 2 missing", true, false, {"V16 ", "E397", "", ""}},
      {"none", false, false, {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    // Both images get the same text, so the differing versions expected below cannot come from it;
    // what varies between the cases is only which image is present.
    InstalledImages images(c.image1 ? std::optional<std::string>("S9030000FC\r\n") : std::nullopt,
                           c.image2 ? std::optional<std::string>("S9030000FC\r\n") : std::nullopt);
    WithDialog([&](ColumnsDialog& dlg, HeadlessDialog& d) {
      // Whatever the column showed before is emptied first.
      for (int id : kRight) {
        dlg.SetDlgItemTextA(id, "old");
      }
      ShowTargetVersions(dlg);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.Text(kRight[i]), c.expected[i]) << c.name << " " << kRight[i];
      }
    });
  }
}

TEST_F(VersionsTest, RecordFieldsShownUnchangedInTheirColumn) {
  TQ_DV_INFO info{};
  Set(info.szFw1Version, "V16 ", 4); // trailing blank kept
  Set(info.szFw1Sum, "e397", 4);
  // Zero bytes fill the rest of this field, so the shown text must end after two characters.
  Set(info.szFw2Version, "V1", 2);
  Set(info.szFw2Sum, "B073X", 5); // no terminator: never read past the field
  const char* expected[] = {"V16 ", "e397", "V1", "B073X"};
  WithDialog([&](ColumnsDialog& dlg, HeadlessDialog& d) {
    // Kept to show that filling the left column leaves the right one untouched, before the same
    // record is written there too.
    const std::string rightBefore = d.Text(IDC_FW1_VERSION_AFTER);
    ShowCurrentVersions(dlg, info);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d.Text(kLeft[i]), expected[i]) << kLeft[i];
    }
    EXPECT_EQ(d.Text(IDC_FW1_VERSION_AFTER), rightBefore) << "the other column is left alone";
    ShowVersionsAfter(dlg, info);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(d.Text(kRight[i]), expected[i]) << kRight[i];
    }
  });
}

} // namespace
} // namespace tq::test
