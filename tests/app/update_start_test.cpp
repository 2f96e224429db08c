#include "app/dialog_ids.h"
#include "app/downloader_dlg.h"
#include "tests/app/support/app_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using ::testing::ElementsAreArray;

const std::vector<std::string> kInquiries = {"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"};

CDownloaderDlg& Dialog(HeadlessDialog& d) {
  return static_cast<CDownloaderDlg&>(d.dialog());
}

std::size_t WarningBoxes(const std::vector<HeadlessEvent>& boxes) {
  std::size_t n = 0;
  for (const HeadlessEvent& box : boxes) {
    n += (box.type & MB_TYPEMASK) == MB_OKCANCEL ? 1 : 0;
  }
  return n;
}

using UpdateStartTest = AppTest;

// The keyboard as in any dialog: Enter presses the focused button; without a
// focused button it does nothing (no default button, OnOK does nothing).
TEST_F(UpdateStartTest, EnterPressesTheFocusedButton) {
  StartScanner();
  backend_.AnswerNext(IDCANCEL); // the warning
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [](HeadlessDialog& d) {
    CDownloaderDlg& dialog = Dialog(d);
    ASSERT_EQ(d.Focus(), IDC_START);
    d.Key(DialogKey::Enter);
    EXPECT_TRUE(dialog.WorkerRunning());
    ASSERT_TRUE(d.RunUntil([&] { return !dialog.WorkerRunning(); }));
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(d.Focus(), IDC_START);
    d.Key(DialogKey::Tab);
    EXPECT_EQ(d.Focus(), IDC_EXIT);
    d.Key(DialogKey::Enter);
    EXPECT_TRUE(d.Ended());
  });

  RunTool();

  EXPECT_EQ(WarningBoxes(Boxes()), 1u) << backend_.Dump();
  EXPECT_THAT(scanner_->Commands(), ElementsAreArray(kInquiries));
  const auto destroyed = backend_.Events(HeadlessEvent::Kind::Destroy);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[1].value, IDOK);
}

// Between the click and the worker taking over the buttons nothing may start
// a second worker or end the dialog.
TEST_F(UpdateStartTest, StartClickGapIsClosed) {
  StartScanner();
  backend_.AnswerNext(IDCANCEL); // the warning: do not update after all
  backend_.AnswerNext(IDCANCEL);
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [](HeadlessDialog& d) {
    CDownloaderDlg& dialog = Dialog(d);
    ASSERT_TRUE(d.Click(IDC_START));
    // The worker waits for this thread: we are inside the gap.
    EXPECT_TRUE(dialog.WorkerRunning());
    EXPECT_FALSE(d.Enabled(IDC_START));
    EXPECT_FALSE(d.Enabled(IDC_EXIT));
    EXPECT_FALSE(d.Click(IDC_START));
    EXPECT_FALSE(d.Click(IDC_EXIT));
    d.Key(DialogKey::Escape);
    d.Key(DialogKey::AltF4);
    d.Close();
    EXPECT_FALSE(d.Ended());

    // Refused at the warning: ready again, and a second run may start.
    ASSERT_TRUE(d.RunUntil([&] { return !dialog.WorkerRunning(); }));
    EXPECT_TRUE(d.Enabled(IDC_START));
    EXPECT_TRUE(d.Enabled(IDC_EXIT));
    EXPECT_EQ(d.Focus(), IDC_START);
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Enabled);
    ASSERT_TRUE(d.Click(IDC_START));
    ASSERT_TRUE(d.RunUntil([&] { return !dialog.WorkerRunning(); }));

    EXPECT_TRUE(d.Click(IDC_EXIT));
  });

  RunTool();

  EXPECT_EQ(WarningBoxes(Boxes()), 2u) << backend_.Dump();
  EXPECT_THAT(scanner_->Commands(), ElementsAreArray(kInquiries)); // nothing was sent
  const auto destroyed = backend_.Events(HeadlessEvent::Kind::Destroy);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[1].value, IDOK);
}

// A whole update on the simulated scanner, in virtual time: while it runs no
// way out ends the dialog; afterwards only the exit button is left.
TEST_F(UpdateStartTest, DuringAnUpdateNothingEndsTheDialog) {
  sim::Options options;
  options.restart = sim::RestartPolicy::kManual;
  sim::Simulator& scanner = StartScanner(options);
  clock_.OnSleep([&scanner](platform::DWORD) {
    if (!scanner.Present()) {
      scanner.ComeBackNow();
    }
  });
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [](HeadlessDialog& d) {
    CDownloaderDlg& dialog = Dialog(d);
    ASSERT_TRUE(d.Click(IDC_START));
    ASSERT_TRUE(d.RunUntil([&] { return d.Pos(IDC_PROGRESS) > 0; })) << "no download";
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Grayed);
    d.Key(DialogKey::Escape);
    d.Key(DialogKey::Enter);
    d.Key(DialogKey::AltF4);
    EXPECT_FALSE(d.Close());
    EXPECT_FALSE(d.Click(IDC_EXIT));
    EXPECT_FALSE(d.Ended());

    ASSERT_TRUE(d.RunUntil([&] { return !dialog.WorkerRunning(); }, std::chrono::minutes(3)));
    EXPECT_EQ(d.Text(IDC_STATUS),
              "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。");
    EXPECT_FALSE(d.Enabled(IDC_START));
    EXPECT_TRUE(d.Enabled(IDC_EXIT));
    EXPECT_EQ(d.Focus(), IDC_EXIT);
    EXPECT_EQ(d.CloseItem(), SysMenuClose::Enabled);
    EXPECT_FALSE(d.Click(IDC_START));
    d.Key(DialogKey::Enter); // the focused exit button
    EXPECT_TRUE(d.Ended());
  });

  RunTool({"/ErrLog"});

  EXPECT_EQ(scanner.Restarts(), 2);
#ifdef _WIN32
  // The system keeps the machine awake for the run: nothing to log.
  EXPECT_THAT(LogTexts(), ::testing::IsEmpty());
#else
  // The tests have no system bus: the only line says the run went on without
  // the inhibitor lock.
  EXPECT_THAT(LogTexts(), ::testing::ElementsAre(
                              ::testing::StartsWith("DownloadThread - no inhibitor lock: no system bus: ")));
#endif
  const auto destroyed = backend_.Events(HeadlessEvent::Kind::Destroy);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[1].value, IDOK);
  const auto state = backend_.LastState(IDD_DOWNLOADER_DIALOG);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->Find(IDC_FW1_VERSION_AFTER)->text, "V16 ");
  EXPECT_EQ(state->Find(IDC_FW2_SUM_AFTER)->text, "B073");
  EXPECT_EQ(state->Find(IDC_FW1_VERSION_BEFORE)->text, "V15 ");
}

} // namespace
} // namespace tq::test
