/*
 * Checks what a DialogRunUser does to the main dialog when it is called from a worker thread. The
 * fixture opens a real dialog on the headless backend, runs a test's calls on the worker while the
 * dialog's loop turns, and then lets the test look at the controls. What remains after the dialog
 * has closed, such as message boxes, text changes and news, is read from the backend.
 */
#include "app/dialog_ids.h"
#include "app/dialog_run_user.h"
#include "app/dialogs.h"
#include "framework/framework.h"
#include "framework/headless/headless_backend.h"
#include "tests/update/support/texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <variant>
#include <vector>

// The main dialog as the user of an update run: what each call of the run
// does to the window.
namespace tq::test {
namespace {

constexpr platform::HMODULE kNoLog = platform::kNoModule;

// The main dialog's template with its bar, the start button enabled.
class HostDialog : public CDialog {
public:
  HostDialog() : CDialog(dialogs::kDownloaderDialog) {}
  CProgressCtrl bar;
  // Atomic because the worker's user object is given it while the dialog's thread reads it in a
  // check.
  std::atomic<bool> busy{false};

protected:
  // Ties bar to the template's progress control, so that the reference OnWorker hands to the user
  // object works on the control itself.
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROGRESS, bar);
  }
};

class DialogRunUserTest : public ::testing::Test {
protected:
  // Runs `calls` on a worker thread, as the run does, while the dialog's
  // loop goes on; then `check` on the dialog's thread.
  void OnWorker(const std::function<void(DialogRunUser&)>& calls,
                const std::function<void(HeadlessDialog&)>& check) {
    // The dialog outlives the worker and its user object: both are gone before the Escape that
    // ends DoModal.
    HostDialog dlg;
    ui_.Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
      std::atomic<bool> done{false};
      std::thread worker([&] {
        DialogRunUser user(dlg, dlg.bar, dlg.busy, kNoLog, false);
        calls(user);
        done = true;
      });
      // The loop has to turn before the join. A call that waits for the dialog's thread would
      // never return if that thread were already blocked in join.
      EXPECT_TRUE(d.RunUntil([&] { return done.load(); }));
      worker.join();
      d.RunUntil([] { return false; }, std::chrono::milliseconds(0)); // what was posted last
      check(d);
      // Closes the dialog so that the DoModal below returns; the driving function set up above
      // runs inside that call.
      d.Key(DialogKey::Escape);
    });
    dlg.DoModal();
  }

  // Declared before scope_, which refers to it: members are destroyed in reverse order, so the
  // scope ends while the backend still exists.
  HeadlessBackend ui_;
  BackendScope scope_{ui_};
};

// The steps are applied in order and only the state after the last one is compared with the other
// fields.
struct ControlsCase {
  const char* name;
  std::vector<update::RunControls> steps;
  bool start;
  bool exit;
  SysMenuClose close;
  int focus; // 0: not checked
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const ControlsCase& c, std::ostream* os) {
  *os << c.name;
}

class ControlsTest : public DialogRunUserTest, public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(ControlsTest, SetsTheButtonsCloseAndFocus) {
  const ControlsCase& c = GetParam();
  OnWorker(
      [&](DialogRunUser& user) {
        for (update::RunControls step : c.steps) {
          user.SetControls(step);
        }
      },
      [&](HeadlessDialog& d) {
        EXPECT_EQ(d.Enabled(IDC_START), c.start);
        EXPECT_EQ(d.Enabled(IDC_EXIT), c.exit);
        EXPECT_EQ(d.CloseItem(), c.close);
        if (c.focus != 0) {
          EXPECT_EQ(d.Focus(), c.focus);
        }
      });
}

using Controls = update::RunControls;
// Both longer cases start from Locked, so they show that the next step undoes it: Restored gives
// back the start button, Ended only the exit button. The last argument names the tests by case,
// which needs unique names of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, ControlsTest,
    ::testing::Values(
        ControlsCase{"locked", {Controls::Locked}, false, false, SysMenuClose::Grayed, 0},
        ControlsCase{
            "refused", {Controls::Locked, Controls::Restored}, true, true, SysMenuClose::Enabled, IDC_START},
        ControlsCase{
            "ended", {Controls::Locked, Controls::Ended}, false, true, SysMenuClose::Enabled, IDC_EXIT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogRunUserTest, BoxesAreTheDialogsOwnWithTheirTypes) {
  std::vector<bool> answers;
  // Queued before the dialog runs and used in order: the first Confirm meets Cancel and gives
  // false, the second meets OK and gives true.
  ui_.AnswerNext(IDCANCEL);
  ui_.AnswerNext(IDOK);
  OnWorker(
      [&](DialogRunUser& user) {
        answers.push_back(user.Confirm(texts::kWarning));
        answers.push_back(user.Confirm(texts::kWarning));
        user.ShowError(texts::kNotBack1);
        user.ShowStatusMessage(DescribeStatus(0)); // success has no box
        user.ShowStatusMessage(DescribeStatus(0x20312101));
      },
      [](HeadlessDialog&) {});
  EXPECT_THAT(answers, ::testing::ElementsAre(false, true));
  const std::vector<HeadlessEvent> boxes = ui_.MessageBoxes();
  // Five calls leave four boxes, as status 0 shows none. The assertion stops the test on another
  // count, which keeps the index into expected within its four entries.
  ASSERT_EQ(boxes.size(), 4u) << ui_.Dump();
  const struct {
    const std::string text;
    unsigned type;
  } expected[] = {{texts::kWarning, texts::kWarningBox},
                  {texts::kWarning, texts::kWarningBox},
                  {texts::kNotBack1, texts::kErrorBox},
                  {texts::GeneralError("0x20312101"), texts::kStatusErrorBox}};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, expected[i].text) << i;
    EXPECT_EQ(boxes[i].caption, texts::kCaption) << i;
    EXPECT_EQ(boxes[i].type, expected[i].type) << i;
    EXPECT_EQ(boxes[i].owner, 0) << i;
  }
}

TEST_F(DialogRunUserTest, PhasesStatusReadBackAndBusy) {
  TQ_DV_INFO info{};
  // The lengths copy the characters without a terminator. The versions are four characters with a
  // trailing blank, and the checks below expect that blank to be kept in the dialog.
  std::memcpy(info.szModelName, "RV-38T/LM", 9);
  std::memcpy(info.szSerialNo, "A01234567", 9);
  std::memcpy(info.szFw1Version, "V16 ", 4);
  std::memcpy(info.szFw1Sum, "E397", 4);
  std::memcpy(info.szFw2Version, "V13 ", 4);
  std::memcpy(info.szFw2Sum, "B073", 4);
  const tq::RunPhase download{tq::PhaseKind::Download, 1, 1, 3};
  const tq::RunPhase restart{tq::PhaseKind::Restart, 1, 2, 3};
  const tq::RunPhase readBack{tq::PhaseKind::ReadBack, 0, 3, 3};
  OnWorker(
      [&](DialogRunUser& user) {
        user.PhaseBegins(download);
        user.PhaseBegins(restart);
        user.PhaseBegins(readBack);
        user.ScannerReadBack("usb#vid_1a2b&pid_3005#1-2", info);
        user.ShowReadBack(texts::kGroupBefore, texts::kGroupAfter, info);
        user.Succeeded();
        user.SetBusy(true);
      },
      [&](HeadlessDialog& d) {
        // The cast holds because OnWorker always runs a HostDialog.
        EXPECT_TRUE(static_cast<HostDialog&>(d.dialog()).busy.load());
        EXPECT_EQ(d.Text(IDC_STATUS), texts::kSucceeded);
        EXPECT_EQ(d.Text(IDC_GROUP_BEFORE), texts::kGroupBefore);
        EXPECT_EQ(d.Text(IDC_GROUP_AFTER), texts::kGroupAfter);
        EXPECT_EQ(d.Text(IDC_FW1_VERSION_AFTER), "V16 ");
        EXPECT_EQ(d.Text(IDC_FW1_SUM_AFTER), "E397");
        EXPECT_EQ(d.Text(IDC_FW2_VERSION_AFTER), "V13 ");
        EXPECT_EQ(d.Text(IDC_FW2_SUM_AFTER), "B073");
      });
  // The status line shows each phase's line (the read-back has none), then
  // the success.
  std::vector<std::string> lines;
  for (const UiChange& c : ui_.Changes(ChangeKind::Text, IDC_STATUS)) {
    lines.push_back(c.text);
  }
  EXPECT_THAT(lines, ::testing::ElementsAre(texts::kDownloading1, texts::kRestarting1, texts::kSucceeded));
  // The front end is told the same as values.
  const std::vector<tq::News> told = ui_.News();
  // Seven calls give five news: the three phases, the scanner read back and the success.
  // ShowReadBack and SetBusy add none.
  ASSERT_EQ(told.size(), 5u) << ui_.Dump();
  EXPECT_EQ(std::get<tq::RunPhase>(told[0]), download);
  EXPECT_EQ(std::get<tq::RunPhase>(told[1]), restart);
  EXPECT_EQ(std::get<tq::RunPhase>(told[2]), readBack);
  const auto& scanner = std::get<tq::ScannerRead>(told[3]);
  EXPECT_EQ(scanner.moment, tq::ScannerMoment::After);
  EXPECT_EQ(scanner.facts.path, "usb#vid_1a2b&pid_3005#1-2");
  // Vendor and product come out of the path's "vid_1a2b" and "pid_3005"; the info block filled
  // above holds neither.
  EXPECT_EQ(scanner.facts.vendor, "1a2b");
  EXPECT_EQ(scanner.facts.product, "3005");
  // Must stop the test when empty, since the next lines dereference it.
  ASSERT_TRUE(scanner.facts.answers);
  EXPECT_EQ(scanner.facts.answers->model, "RV-38T/LM");
  EXPECT_EQ(scanner.facts.answers->serial, "A01234567");
  EXPECT_EQ(scanner.facts.answers->fw1Version, "V16 ");
  EXPECT_EQ(scanner.facts.answers->fw2Sum, "B073");
  const auto& status = std::get<tq::StatusLine>(told[4]);
  EXPECT_EQ(status.meaning, tq::StatusMeaning::Updated);
  EXPECT_EQ(status.text, texts::kSucceeded);
}

// The text tells of a failure, yet the news carries the meaning Plain: SetStatus passes the text
// on without classifying it, unlike Succeeded, which reports Updated.
TEST_F(DialogRunUserTest, AStatusOfTheRunIsToldPlain) {
  OnWorker([](DialogRunUser& user) { user.SetStatus(texts::kFailed1); },
           [](HeadlessDialog& d) { EXPECT_EQ(d.Text(IDC_STATUS), texts::kFailed1); });
  const std::vector<tq::News> told = ui_.News();
  ASSERT_EQ(told.size(), 1u) << ui_.Dump();
  EXPECT_EQ(std::get<tq::StatusLine>(told[0]).meaning, tq::StatusMeaning::Plain);
  EXPECT_EQ(std::get<tq::StatusLine>(told[0]).text, texts::kFailed1);
}

// The positions rise from 0 to 100, then fall to 0 and end at 37. The fall matters: a bar that
// kept the highest value, or dropped the last one handed over, would not end at 37.
TEST_F(DialogRunUserTest, TheBarEndsAtTheNewestPositionHandedOver) {
  std::vector<int> given;
  for (int pos = 0; pos <= 100; ++pos) {
    given.push_back(pos);
  }
  given.push_back(0);
  given.push_back(37);
  OnWorker(
      [&](DialogRunUser& user) {
        for (int pos : given) {
          user.SetProgress(static_cast<unsigned>(pos));
        }
      },
      [](HeadlessDialog& d) { EXPECT_EQ(d.Pos(IDC_PROGRESS), 37); });
  // Positions may be skipped, never shown out of the order they were given.
  std::vector<int> shown;
  for (const UiChange& c : ui_.Changes(ChangeKind::Progress, IDC_PROGRESS)) {
    shown.push_back(c.value);
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 37);
  // Checks that shown is a subsequence of given by searching onward from the last match. With 0,
  // 60, 37 the 37 is found at index 102, after the fall; 0, 60, 40 fails, because 40 stands only
  // at index 40.
  auto next = given.begin();
  for (int pos : shown) {
    next = std::find(next, given.end(), pos);
    ASSERT_NE(next, given.end()) << "shown out of order: " << ::testing::PrintToString(shown);
    // Steps past the match so that one given position cannot account for two shown ones; the
    // assertion above ensures that next is not the end here.
    ++next;
  }
}

} // namespace
} // namespace tq::test
