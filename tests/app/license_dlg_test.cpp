/*
 * Runs the agreement dialog on its own, without the rest of start-up, and checks what it shows and
 * which button's id it returns. Run registers a script, opens the dialog modally and keeps a
 * snapshot taken before the script acts, so atStart_ is read only after Run has returned. The same
 * checks are then made with the terms' resource removed or emptied, where initialisation stops
 * early but the dialog can still be answered.
 */
#include "app/dialog_ids.h"
#include "app/license_dlg.h"
#include "framework/backend.h"
#include "resources/resource_names.h"
#include "tests/app/support/app_fixture.h"
#include "tests/app/support/resource_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tq::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class LicenseDlgTest : public AppTest {
protected:
  // Runs the dialog alone; `act` plays the user once it is up.
  int Run(void (*act)(HeadlessDialog& d)) {
    context_.UseUi(backend_);
    CLicenseDlg dialog;
    // The script has to be registered before DoModal, which blocks until the dialog ends;
    // capturing locals by reference is fine because the script runs inside that call.
    Drive(IDD_LICENSE_DIALOG, [&](HeadlessDialog& d) {
      // Copied before act, because act ends the dialog.
      atStart_ = d.state();
      act(d);
    });
    return static_cast<int>(dialog.DoModal());
  }

  std::optional<DialogState> atStart_;
};

TEST_F(LicenseDlgTest, ShowsTheTermsWithAgreeAndDoNotAgree) {
  EXPECT_EQ(Run([](HeadlessDialog& d) { EXPECT_TRUE(d.Click(IDOK)); }), IDOK);

  ASSERT_TRUE(atStart_);
  const DialogState& s = *atStart_;
  EXPECT_EQ(s.window.text, text::kCaption);
  EXPECT_EQ(s.Find(IDOK)->text, "同意する");
  EXPECT_EQ(s.Find(IDCANCEL)->text, "同意しない");
  EXPECT_TRUE(s.Find(IDOK)->enabled);
  EXPECT_TRUE(s.Find(IDCANCEL)->enabled);
  EXPECT_EQ(s.close, SysMenuClose::Removed);
  EXPECT_EQ(s.Find(IDC_AGREEMENT_HINT)->text, "");
  // TRUE from initialisation: the first tab stop, "同意しない", has the focus.
  EXPECT_EQ(s.focus, IDCANCEL);

  // Every line of the Shift-JIS resource, the last one too, as UTF-8 with its CR LF.
  const std::string& terms = s.Find(IDC_AGREEMENT_TEXT)->text;
  EXPECT_THAT(terms, StartsWith("RV-38T/LM ファームウェア アップデートツール　ご使用条件\r\n"));
  EXPECT_THAT(terms, HasSubstr("「同意する」ボタンを押した時点で"));
  EXPECT_THAT(terms, EndsWith("\r\n以上\r\n"));
  EXPECT_THAT(terms, Not(HasSubstr("\xEF\xBF\xBD"))); // nothing unreadable
}

class MissingTermsTest : public LicenseDlgTest,
                         public ::testing::WithParamInterface<ScopedResourceChange::Mode> {};

TEST_P(MissingTermsTest, StopsInitialisingButBothButtonsWork) {
  // Has to stay in scope for both runs below, since each opens a new dialog that looks for the
  // terms again.
  ScopedResourceChange change({IDR_AGREEMENT}, GetParam());

  EXPECT_EQ(Run([](HeadlessDialog& d) { EXPECT_TRUE(d.Click(IDOK)); }), IDOK);

  ASSERT_TRUE(atStart_);
  const DialogState& s = *atStart_;
  EXPECT_EQ(s.window.text, text::kCaption);
  EXPECT_EQ(s.Find(IDOK)->text, "同意する");
  EXPECT_EQ(s.close, SysMenuClose::Removed);
  EXPECT_EQ(s.Find(IDC_AGREEMENT_TEXT)->text, "");
  EXPECT_EQ(s.Find(IDC_AGREEMENT_HINT)->text, "※ 最後までお読みいただくと、ボタンが有効になります。");
  // A completed initialisation leaves the focus on IDCANCEL and the hint empty; here neither step
  // was reached.
  EXPECT_EQ(s.focus, 0);
  EXPECT_THAT(Boxes(), ::testing::IsEmpty());

  // The first click ended the first dialog, so the other button needs a second one.
  EXPECT_EQ(Run([](HeadlessDialog& d) { EXPECT_TRUE(d.Click(IDCANCEL)); }), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Resource, MissingTermsTest,
                         ::testing::Values(ScopedResourceChange::Mode::Remove,
                                           ScopedResourceChange::Mode::Empty),
                         [](const ::testing::TestParamInfo<ScopedResourceChange::Mode>& info) {
                           return std::string(info.param == ScopedResourceChange::Mode::Remove ? "Missing"
                                                                                               : "Empty");
                         });

TEST_F(LicenseDlgTest, CarriesItsRunTimeClass) {
  CLicenseDlg dialog;
  const CRuntimeClass* rc = dialog.GetRuntimeClass();
  EXPECT_STREQ(rc->m_lpszClassName, "CLicenseDlg");
  EXPECT_EQ(rc->m_pBaseClass, &CDialog::classCDialog);
}

} // namespace
} // namespace tq::test
