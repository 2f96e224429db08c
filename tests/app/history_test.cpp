// The update history the main dialog keeps: one entry for every session that
// reached a scanner, whatever became of it, and none for one that did not.
#include "app/dialog_ids.h"
#include "app/downloader_dlg.h"
#include "tests/app/support/app_fixture.h"
#include "update/history_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {
namespace {

const update::FirmwareVersions kOlder{"V15 ", "D1A2", "V12 ", "A0B1"};
const update::FirmwareVersions kCarried{"V16 ", "E397", "V13 ", "B073"};

CDownloaderDlg& Dialog(HeadlessDialog& d) {
  return static_cast<CDownloaderDlg&>(d.dialog());
}

class HistoryTest : public AppTest {
protected:
  std::string HistoryFile() const { return stateHome() + "/rv38-update/history.jsonl"; }
  std::vector<update::HistoryEntry> Entries() const { return update::ReadHistory(HistoryFile()).entries; }

  // The scanner restarts as soon as the tool waits for it.
  sim::Simulator& StartRestartingScanner(sim::Options options = {}) {
    options.restart = sim::RestartPolicy::kManual;
    sim::Simulator& scanner = StartScanner(std::move(options));
    clock_.OnSleep([&scanner](platform::DWORD) {
      if (!scanner.Present()) {
        scanner.ComeBackNow();
      }
    });
    return scanner;
  }

  // Presses start, answers the warning OK, waits for the run's end and exits;
  // what the history said while the scanner was written (once the bar moved).
  std::optional<std::string> UpdateAndExit() {
    std::optional<std::string> whileWriting;
    Agree();
    Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
      CDownloaderDlg& dialog = Dialog(d);
      ASSERT_TRUE(d.Click(IDC_START));
      // Once the bar moves (a run that fails at once may end first).
      ASSERT_TRUE(d.RunUntil([&] { return d.Pos(IDC_PROGRESS) > 0 || !dialog.WorkerRunning(); }));
      const std::vector<update::HistoryEntry> entries = Entries();
      if (!entries.empty()) {
        whileWriting = entries[0].outcome;
      }
      ASSERT_TRUE(d.RunUntil([&] { return !dialog.WorkerRunning(); }, std::chrono::minutes(3)));
      EXPECT_TRUE(d.Click(IDC_EXIT));
    });
    RunTool({"/ErrLog"});
    return whileWriting;
  }
};

TEST_F(HistoryTest, AnUpdateIsWrittenAsItGoesAndEndsWithTheVersionsReadBack) {
  StartRestartingScanner();
  EXPECT_EQ(UpdateAndExit(), std::optional<std::string>(update::kWriting));

  const std::vector<update::HistoryEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  const update::HistoryEntry& e = entries[0];
  EXPECT_EQ(e.outcome, "updated");
  EXPECT_EQ(e.status, 0u);
  EXPECT_EQ(e.program, "rv38-update");
  EXPECT_EQ(e.model, "RV-38T/LM");
  EXPECT_EQ(e.serial, "SIM000001");
  EXPECT_NE(e.device.find("pid_3005#sim"), std::string::npos) << e.device;
  EXPECT_EQ(e.before, kOlder);
  EXPECT_EQ(e.after, kCarried);
  EXPECT_EQ(e.time.size(), 25u) << e.time; // 2024-05-06T07:08:09+09:00
  EXPECT_EQ(e.ended.size(), 25u) << e.ended;
  // /ErrLog: named when the run wrote to it (on Linux a line that no inhibitor
  // lock was had; on Windows a good run writes none).
  EXPECT_EQ(e.log, std::filesystem::exists(logPath()) ? logPath() : "");
}

TEST_F(HistoryTest, AFailedWriteKeepsItsStatus) {
  sim::Options options;
  sim::Fault fault;
  fault.action = sim::FaultAction::kDeviceError;
  fault.trigger = sim::TriggerKind::kFdLine;
  fault.number = 3;
  options.faults.push_back(fault);
  StartRestartingScanner(options);
  backend_.AnswerNext(IDOK); // the warning
  UpdateAndExit();

  const std::vector<update::HistoryEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].outcome, "failed");
  ASSERT_TRUE(entries[0].status.has_value());
  EXPECT_NE(*entries[0].status, 0u);
  EXPECT_EQ(entries[0].before, kOlder);
  EXPECT_FALSE(entries[0].after.has_value()) << "nothing was read back";
  EXPECT_FALSE(entries[0].ended.empty());
  EXPECT_EQ(entries[0].log, logPath());
}

struct SessionCase {
  const char* name;
  std::optional<sim::Options> scanner; // none: no scanner attached
  bool refuseAndExit;                  // start, Cancel at the warning, then exit
  std::optional<std::string> outcome;  // none: no entry at all
  std::optional<std::uint32_t> status;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
  *os << c.name;
}

sim::Options OtherModel() {
  sim::Options o;
  o.model = "RV-99X";
  return o;
}

class SessionTest : public HistoryTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionTest, EverySessionThatReachedAScannerLeavesOneEntry) {
  const SessionCase& c = GetParam();
  if (c.scanner) {
    StartScanner(*c.scanner);
  }
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    if (c.refuseAndExit) {
      backend_.AnswerNext(IDCANCEL);
      ASSERT_TRUE(d.Click(IDC_START));
      ASSERT_TRUE(d.RunUntil([&] { return !Dialog(d).WorkerRunning(); }));
      EXPECT_TRUE(Entries().empty()) << "a refusal is not the end of the session";
    }
    d.Key(DialogKey::Escape);
  });
  RunTool();

  const std::vector<update::HistoryEntry> entries = Entries();
  if (!c.outcome) {
    EXPECT_TRUE(entries.empty());
    return;
  }
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].outcome, *c.outcome);
  EXPECT_EQ(entries[0].status, c.status);
  EXPECT_TRUE(entries[0].ended.empty()) << "nothing was written";
  EXPECT_FALSE(entries[0].after.has_value());
  EXPECT_TRUE(entries[0].log.empty()) << "no /ErrLog";
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionTest,
    ::testing::Values(SessionCase{"NoScanner", std::nullopt, false, std::nullopt, std::nullopt},
                      SessionCase{"NothingToDo", CurrentScanner(), false, "nothing-to-do", 0u},
                      SessionCase{"WrongModel", OtherModel(), false, "wrong-model", std::nullopt},
                      SessionCase{"LeftWithoutUpdating", sim::Options{}, false, "cancelled", std::nullopt},
                      SessionCase{"RefusedThenLeft", sim::Options{}, true, "cancelled", std::nullopt}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tq::test
