// The update history the main dialog keeps: one entry for every session that
// reached a scanner, whatever became of it, and none for one that did not.
#include "app/dialog_ids.h"
#include "app/downloader_dlg.h"
#include "resources/texts.h"
#include "tests/app/support/app_fixture.h"
#include "update/history_file.h"

#include <gmock/gmock.h>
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

// The start of a write that cannot be put on record (here a folder at the
// history's name): the scanner gets nothing but its inquiries, and the user
// is told why.
TEST_F(HistoryTest, AStartThatCannotBeRecordedLeavesTheScannerUnwritten) {
  std::filesystem::create_directories(HistoryFile());
  sim::Simulator& scanner = StartRestartingScanner();
  std::string status;
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    CDownloaderDlg& dialog = Dialog(d);
    ASSERT_TRUE(d.Click(IDC_START));
    ASSERT_TRUE(d.RunUntil([&] { return !dialog.WorkerRunning(); }));
    status = d.Text(IDC_STATUS);
    EXPECT_TRUE(d.Click(IDC_EXIT));
  });
  ::testing::internal::CaptureStderr();
  RunTool({"/ErrLog"});
  const std::string errors = ::testing::internal::GetCapturedStderr();

  for (const std::string& command : scanner.Commands()) {
    EXPECT_FALSE(command.starts_with("PD") || command.starts_with("FD") || command == "DD") << command;
  }
  EXPECT_EQ(status, texts::run::kUnrecordedStatus);
  const std::vector<HeadlessEvent> boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, texts::run::kUnrecorded);
  EXPECT_EQ(boxes.back().type, MB_ICONERROR);
#ifndef _WIN32
  // The Windows console stream is not the C runtime's standard error.
  EXPECT_NE(errors.find("rv38-update: アップデートの記録 " + HistoryFile() +
                        " を書けません（このユーザーの通常のファイルではありません）"),
            std::string::npos)
      << errors;
#else
  (void)errors;
#endif
  EXPECT_THAT(LogTexts(), ::testing::Contains(
                              "DownloadThread - the start of the write could not be recorded, nothing sent"));
}

// The scanner's newest write did not end well: the next session says so in a
// box of its own before it offers the update, and recommends it; a scanner
// whose newest write went through, or one that needs nothing, gets no box.
struct EarlierCase {
  const char* name;
  const char* earlier; // the newest write's outcome ("start": interrupted)
  bool current;        // the scanner carries the tool's firmware already
  const char* said;    // what the box says of it; nullptr: no box
};

void PrintTo(const EarlierCase& c, std::ostream* os) {
  *os << c.name;
}

class EarlierWriteTest : public HistoryTest, public ::testing::WithParamInterface<EarlierCase> {};

TEST_P(EarlierWriteTest, IsToldBeforeTheUpdateIsOffered) {
  const EarlierCase& c = GetParam();
  {
    update::HistoryEntry entry;
    entry.time = "2024-05-06T07:08:09+09:00";
    entry.program = "rv38-update";
    entry.serial = "SIM000001";
    update::HistoryWriter writer(HistoryFile());
    ASSERT_TRUE(writer.Begin(entry));
    if (std::string(c.earlier) != "start") {
      entry.ended = entry.time;
      entry.outcome = c.earlier;
      ASSERT_TRUE(writer.Finish(entry));
    }
  }
  StartScanner(c.current ? CurrentScanner() : sim::Options{});
  std::size_t boxesAtReady = 0;
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    boxesAtReady = Boxes().size();
    d.Key(DialogKey::Escape);
  });
  RunTool();

  const std::vector<HeadlessEvent> boxes = Boxes();
  if (c.said == nullptr) {
    EXPECT_EQ(boxesAtReady, 0u) << backend_.Dump();
    return;
  }
  ASSERT_EQ(boxesAtReady, 1u) << backend_.Dump();
  EXPECT_EQ(boxes[0].text,
            std::string("このスキャナ（シリアル番号 SIM000001）の前回のアップデート（2024-05-06 "
                        "07:08:09）は、") +
                c.said +
                "。\nファームウェアが途中までしか書き込まれていない可能性があります。\n"
                "このまま、すぐにアップデートを実行することをお勧めします。");
  EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, EarlierWriteTest,
    ::testing::Values(EarlierCase{"Interrupted", "start", false, "書き込みの途中で終了しました"},
                      EarlierCase{"Failed", "failed", false, "書き込みを始めた後に失敗しました"},
                      EarlierCase{"Updated", "updated", false, nullptr},
                      EarlierCase{"InterruptedButNothingToDo", "start", true, nullptr}),
    [](const ::testing::TestParamInfo<EarlierCase>& info) { return std::string(info.param.name); });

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
