#include "diag/status.h"
#include "tests/update/support/texts.h"
#include "tests/update/support/update_fixture.h"
#include "update/download_run.h"
#include "update/images.h"
#include "update/targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The update procedure against the simulated scanner with the carried images.
namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using BoxKind = RecordingUser::BoxKind;
using EventKind = RecordingUser::Event::Kind;

constexpr std::uint32_t kNotAtTarget = 0xFFFFFFFF;

using Phase = tq::RunPhase;
using tq::PhaseKind;

// PD, one FD per line of the carried image (none of its lines needs the
// second CR), DD.
std::vector<std::string> DownloadCommands(int firmware) {
  const std::string image(FindFirmwareImage(firmware).text());
  std::vector<std::string> commands{firmware == 1 ? "PD0" : "PD1"};
  for (std::size_t p = 0; p < image.size();) {
    const std::size_t end = image.find("\r\n", p);
    commands.push_back("FD" + image.substr(p, end - p) + "\r");
    p = end + 2;
  }
  commands.push_back("DD");
  return commands;
}

sim::FirmwareInfo Target(int firmware) {
  const TargetVersion& row = TargetVersionTable[0];
  return firmware == 1 ? sim::FirmwareInfo{row.firmware1Version, row.firmware1Sum}
                       : sim::FirmwareInfo{row.firmware2Version, row.firmware2Sum};
}

// A record's field as shown: up to its terminator or its end.
template <std::size_t N> std::string Field(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

class DownloadThreadTest : public UpdateTest {
protected:
  // The end of every run after the user's OK: start stays off, Close and
  // the exit button are given back with the focus on exit.
  void ExpectFinished(const RunOutcome& out) {
    EXPECT_EQ(out.controls, update::RunControls::Ended);
    EXPECT_FALSE(out.busyAfter);
  }

  void ExpectWarningFirst() {
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, texts::kWarning);
    EXPECT_EQ(boxes[0].caption, texts::kCaption);
    EXPECT_EQ(boxes[0].kind, BoxKind::Warning);
  }
};

TEST_F(DownloadThreadTest, CancelAtTheWarningSendsNothingAndGivesTheButtonsBack) {
  StartScanner();
  const RunOutcome out = RunUpdate(false);

  EXPECT_EQ(out.result, 0u);
  EXPECT_EQ(out.outcome, tq::Outcome::Cancelled);
  EXPECT_THAT(CommandsAfterInit(), IsEmpty());
  ASSERT_EQ(Boxes().size(), 1u);
  ExpectWarningFirst();
  // Both buttons and Close given back, the focus on start.
  EXPECT_EQ(out.controls, update::RunControls::Restored);
  EXPECT_FALSE(out.busyAfter);
  EXPECT_TRUE(out.deviceAfter);
  EXPECT_THAT(StatusTexts(), IsEmpty());
  EXPECT_EQ(user_->guards(), 0) << "nothing is held for a refused run";

  // While the box was up both buttons were disabled and Close greyed.
  const std::vector<RecordingUser::Event> events = user_->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, EventKind::Controls);
  EXPECT_EQ(events[0].controls, update::RunControls::Locked);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1].kind, EventKind::Box);
}

TEST_F(DownloadThreadTest, UpdatesBothFirmwaresAndVerifiesThem) {
  StartScanner();
  ComeBackAfterSleeps({18, 8}); // at the first attempt of each restart wait
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0u);
  EXPECT_EQ(out.outcome, tq::Outcome::Updated);
  ExpectFinished(out);
  EXPECT_TRUE(out.deviceAfter);
  EXPECT_EQ(user_->guards(), 1);
  // The sums the scanner computed from what it received are the targets.
  const sim::DeviceState state = scanner_->State();
  EXPECT_EQ(state.firmware[0].version, "V16 ");
  EXPECT_EQ(state.firmware[0].sum, "E397");
  EXPECT_EQ(state.firmware[1].version, "V13 ");
  EXPECT_EQ(state.firmware[1].sum, "B073");
  EXPECT_EQ(scanner_->Restarts(), 2);
  EXPECT_EQ(scanner_->Connections(), 3);

  // Each new connection reads the information first: who answers at the
  // port. After the last restart that record is the read-back; nothing more
  // is asked.
  const std::vector<std::string> inquiries{"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"};
  std::vector<std::string> expected = DownloadCommands(1);
  expected.insert(expected.end(), inquiries.begin(), inquiries.end());
  const std::vector<std::string> second = DownloadCommands(2);
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), inquiries.begin(), inquiries.end());
  EXPECT_TRUE(CommandsAfterInit() == expected);

  EXPECT_THAT(StatusTexts(), ElementsAre(texts::kDownloading1, texts::kRestarting1, texts::kDownloading2,
                                         texts::kRestarting2, texts::kSucceeded));
  EXPECT_THAT(user_->phases(),
              ElementsAre(Phase{PhaseKind::Download, 1, 1, 5}, Phase{PhaseKind::Restart, 1, 2, 5},
                          Phase{PhaseKind::Download, 2, 3, 5}, Phase{PhaseKind::Restart, 2, 4, 5},
                          Phase{PhaseKind::ReadBack, 0, 5, 5}));
  // The scanner as it answered the read-back, where it was updated.
  const std::optional<RecordingUser::ScannerRead> scanner = user_->scannerReadBack();
  ASSERT_TRUE(scanner);
  EXPECT_THAT(scanner->path, HasSubstr("pid_3005#sim"));
  EXPECT_EQ(Field(scanner->info.szSerialNo), "SIM000001");
  EXPECT_EQ(Field(scanner->info.szFw2Sum), "B073");
  const std::optional<RecordingUser::ReadBack> read = user_->readBack();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->captionBefore, texts::kGroupBefore);
  EXPECT_EQ(read->captionAfter, texts::kGroupAfter);
  // The record from before the run stays the one the left column shows.
  const sim::Options before;
  EXPECT_EQ(Field(out.infoBefore.szFw1Version), before.firmware[0].version);
  EXPECT_EQ(Field(out.infoBefore.szFw1Sum), before.firmware[0].sum);
  EXPECT_EQ(Field(out.infoBefore.szFw2Version), before.firmware[1].version);
  EXPECT_EQ(Field(out.infoBefore.szFw2Sum), before.firmware[1].sum);
  EXPECT_EQ(Field(read->info.szFw1Version), "V16 ");
  EXPECT_EQ(Field(read->info.szFw1Sum), "E397");
  EXPECT_EQ(Field(read->info.szFw2Version), "V13 ");
  EXPECT_EQ(Field(read->info.szFw2Sum), "B073");
  ASSERT_FALSE(ProgressChanges().empty());
  EXPECT_EQ(ProgressChanges().back(), 100);

  EXPECT_EQ(Boxes().size(), 1u);
  ExpectWarningFirst();
  // 9.0 s and 4.0 s of sleeping until the first attempt of each wait.
  EXPECT_EQ(clock_.Elapsed(), 13000u);
  EXPECT_THAT(LogLines(), IsEmpty());

  // The bar rises through each image and reaches 100 at its end.
  const std::vector<int> progress = ProgressChanges();
  const auto firstHundred = std::find(progress.begin(), progress.end(), 100);
  ASSERT_NE(firstHundred, progress.end());
  EXPECT_TRUE(std::is_sorted(progress.begin(), firstHundred));
  EXPECT_GE(firstHundred - progress.begin(), 90) << "one position per percent of image 1";
  EXPECT_EQ(progress.back(), 100);
}

TEST_F(DownloadThreadTest, OnlyFirmwareTwoGoesOutOnTheDialogsOwnConnection) {
  sim::Options o = Scanner();
  o.firmware[0] = Target(1);
  StartScanner(o);
  ComeBackAfterSleeps({8});
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0u);
  ExpectFinished(out);
  std::vector<std::string> commands = CommandsAfterInit();
  const std::vector<std::string> expected = DownloadCommands(2);
  ASSERT_EQ(commands.size(), expected.size() + kInquiries);
  commands.resize(expected.size());
  EXPECT_TRUE(commands == expected);
  // The dialog's connection and the one after the restart, nothing between.
  EXPECT_EQ(scanner_->Connections(), 2);
  EXPECT_EQ(clock_.Elapsed(), 4000u);
  EXPECT_THAT(StatusTexts(), ElementsAre(texts::kDownloading2, texts::kRestarting2, texts::kSucceeded));
  EXPECT_THAT(user_->phases(),
              ElementsAre(Phase{PhaseKind::Download, 2, 1, 3}, Phase{PhaseKind::Restart, 2, 2, 3},
                          Phase{PhaseKind::ReadBack, 0, 3, 3}));
  EXPECT_EQ(scanner_->State().firmware[1].sum, "B073");
}

TEST_F(DownloadThreadTest, NothingToDoGoesStraightToTheReadBack) {
  sim::Options o = Scanner();
  o.firmware = {Target(1), Target(2)};
  StartScanner(o);
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0u);
  ExpectFinished(out);
  // The connection's record is read once; the read-back asks nothing.
  EXPECT_THAT(CommandsAfterInit(), IsEmpty());
  EXPECT_EQ(clock_.Elapsed(), 0u);
  EXPECT_THAT(StatusTexts(), ElementsAre(texts::kSucceeded));
  EXPECT_THAT(user_->phases(), ElementsAre(Phase{PhaseKind::ReadBack, 0, 1, 1}));
  ASSERT_TRUE(user_->readBack());
  EXPECT_EQ(user_->readBack()->captionAfter, texts::kGroupAfter);
  EXPECT_EQ(Field(user_->readBack()->info.szFw2Sum), "B073");
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(DownloadThreadTest, RefusedLineStopsTheRunWithoutDdOrRestart) {
  sim::Options o = Scanner();
  sim::Fault nak;
  nak.action = sim::FaultAction::kNak;
  nak.nakKind = '1';
  nak.trigger = sim::TriggerKind::kFdLine;
  nak.number = 3;
  o.faults.push_back(nak);
  StartScanner(o);
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0x20312101u);
  EXPECT_EQ(out.outcome, tq::Outcome::Failed);
  ExpectFinished(out);
  EXPECT_TRUE(out.deviceAfter) << "no restart wait, the connection stays";
  const std::vector<std::string> all = DownloadCommands(1);
  EXPECT_THAT(CommandsAfterInit(), ElementsAreArray(all.begin(), all.begin() + 4)); // PD0 and lines 1 to 3
  EXPECT_EQ(scanner_->Restarts(), 0);
  EXPECT_EQ(clock_.Elapsed(), 0u);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, texts::GeneralError("0x20312101"));
  EXPECT_EQ(boxes[1].caption, texts::kCaption);
  EXPECT_EQ(boxes[1].kind, BoxKind::Status);
  EXPECT_EQ(boxes[1].category, MessageCategory::Error);
  EXPECT_THAT(StatusTexts(), ElementsAre(texts::kDownloading1, texts::kFailed1));

  // The error log: the device layer's history and status line, then the worker's line.
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_THAT(log.front(), HasSubstr(";Ver(1.0.2.3, S/N:SIM000001, F/V:V15 , F/S:D1A2"));
  const std::string line3 = all[3].substr(2, all[3].size() - 3);
  EXPECT_EQ(log[log.size() - 4], "[0000000000]<(0103bytes)FD" + line3 + "[CR]");
  EXPECT_EQ(log[log.size() - 3], "[0000000000]>(0002bytes)[NAK]1");
  EXPECT_EQ(log[log.size() - 2],
            "[#STAMP]TqCd_CmdAckRes                  :Status=0x20312101(TQDV_STS_RECVED_NAK_CMD): "
            "GetLastError=0x00000000");
  EXPECT_EQ(log.back(), "[#STAMP]DownloadThread - TqCd_CmdAckRes[FD](Line:3):0x20312101");
}

struct DeviceErrorCase {
  const char* name;
  const char* result;
  int line;
  std::uint32_t runResult;
  std::size_t commandsSent; // after the dialog's inquiries
};

void PrintTo(const DeviceErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceErrorTest : public DownloadThreadTest, public ::testing::WithParamInterface<DeviceErrorCase> {};

// The header line's bytes come again with the first data record, so a header
// the scanner did not take costs nothing.
TEST_P(DeviceErrorTest, OnlyTheJFamilyStopsTheRun) {
  const DeviceErrorCase& c = GetParam();
  sim::Options o = Scanner();
  o.firmware[1] = Target(2);
  sim::Fault error;
  error.action = sim::FaultAction::kDeviceError;
  error.resultChars = c.result;
  error.trigger = sim::TriggerKind::kFdLine;
  error.number = c.line;
  o.faults.push_back(error);
  StartScanner(o);
  ComeBackAfterSleeps({18});
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, c.runResult);
  ExpectFinished(out);
  EXPECT_EQ(CommandsAfterInit().size(), c.commandsSent);
  if (c.runResult == 0) {
    EXPECT_EQ(Boxes().size(), 1u) << "a scanner answer outside the J family shows nothing";
    EXPECT_EQ(scanner_->State().firmware[0].sum, "E397");
    // The device layer reports the answer; the procedure writes nothing.
    const std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "[#STAMP]TqCd_CmdAckRes                  :Status=0x20015131(DeviceError[Q1]): "
                          "GetLastError=0x00000000");
    for (const std::string& line : log) {
      EXPECT_THAT(line, ::testing::Not(HasSubstr("DownloadThread")));
    }
  } else {
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, texts::GeneralError("0x20014a31"));
    EXPECT_EQ(LogLines().back(), "[#STAMP]DownloadThread - TqCd_CmdAckRes[FD](Line:2):0x20014a31");
    EXPECT_EQ(StatusTexts().back(), texts::kFailed1);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, DeviceErrorTest,
                         ::testing::Values(DeviceErrorCase{"GoesOn", "Q1", 1, 0,
                                                           2174 + UpdateTest::kInquiries},
                                           DeviceErrorCase{"Stops", "J1", 2, 0x20014A31, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NeverBackCase {
  const char* name;
  int firmware;
  std::vector<int> waitProgress; // the bar's changes from the restart on
  const char* restarting;
  const char* notBack;
  const char* failed;
};

void PrintTo(const NeverBackCase& c, std::ostream* os) {
  *os << c.name;
}

class NeverBackTest : public DownloadThreadTest, public ::testing::WithParamInterface<NeverBackCase> {};

TEST_P(NeverBackTest, GivesUpAfterFortyStepsBelowAHundred) {
  const NeverBackCase& c = GetParam();
  sim::Options o = Scanner();
  o.restart = sim::RestartPolicy::kNever;
  o.firmware[c.firmware == 1 ? 1 : 0] = Target(c.firmware == 1 ? 2 : 1); // only this firmware is outdated
  StartScanner(o);
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0x2031000Fu);
  ExpectFinished(out);
  EXPECT_FALSE(out.deviceAfter);
  EXPECT_EQ(clock_.Elapsed(), 20000u);
  EXPECT_EQ(CommandsAfterInit().size(), DownloadCommands(c.firmware).size()) << "no read-back";

  // The bar from the restart on: filled to 90 over the quiet time, then
  // creeping towards 99 while re-opening fails; it never comes back to 100.
  const std::vector<int> progress = ProgressChanges();
  const auto lastHundred = std::find(progress.rbegin(), progress.rend(), 100).base();
  EXPECT_EQ(std::vector<int>(lastHundred, progress.end()), c.waitProgress);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, c.notBack);
  EXPECT_EQ(boxes[1].caption, texts::kCaption);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  const std::vector<std::string> status = StatusTexts();
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[status.size() - 2], c.restarting);
  EXPECT_EQ(status.back(), c.failed);
  EXPECT_THAT(LogLines(), IsEmpty()) << "the failed attempts are neither shown nor logged";
}

std::vector<int> WithCreep(std::vector<int> quiet) {
  for (int p = 91; p <= 99; ++p) {
    quiet.push_back(p);
  }
  return quiet;
}

INSTANTIATE_TEST_SUITE_P(
    Firmwares, NeverBackTest,
    ::testing::Values(NeverBackCase{"Firmware1", 1,
                                    WithCreep({0, 5, 11, 16, 22, 28, 33, 39, 45, 50, 56, 61, 67, 73, 78, 84,
                                               90}),
                                    texts::kRestarting1, texts::kNotBack1, texts::kFailed1},
                      NeverBackCase{"Firmware2", 2, WithCreep({0, 15, 30, 45, 60, 75, 90}),
                                    texts::kRestarting2, texts::kNotBack2, texts::kFailed2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadThreadTest, RightVersionWithAWrongSumFailsTheVerification) {
  sim::Options o = Scanner();
  o.firmware[1] = Target(2);
  // The scanner answers the second line (the first data record) without
  // writing it: the image's version lands, its sum does not.
  sim::Fault error;
  error.action = sim::FaultAction::kDeviceError;
  error.resultChars = "Q1";
  error.trigger = sim::TriggerKind::kFdLine;
  error.number = 2;
  o.faults.push_back(error);
  StartScanner(o);
  ComeBackAfterSleeps({18});
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, kNotAtTarget);
  ExpectFinished(out);
  const sim::DeviceState state = scanner_->State();
  ASSERT_EQ(state.firmware[0].version, "V16 ");
  ASSERT_NE(state.firmware[0].sum, "E397");
  ASSERT_TRUE(user_->readBack());
  EXPECT_EQ(Field(user_->readBack()->info.szFw1Version), "V16 ");
  EXPECT_EQ(Field(user_->readBack()->info.szFw1Sum), state.firmware[0].sum);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, texts::kVerifyFailed1);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  const std::vector<std::string> status = StatusTexts();
  EXPECT_EQ(status.back(), texts::kFailed1);
  // The status line is set before the box comes up.
  const std::vector<RecordingUser::Event> events = user_->events();
  const auto box = std::find_if(events.begin(), events.end(), [&](const RecordingUser::Event& e) {
    return e.kind == EventKind::Box && boxes[e.index].text == texts::kVerifyFailed1;
  });
  const auto text = std::find_if(events.begin(), events.end(), [&](const RecordingUser::Event& e) {
    return e.kind == EventKind::Status && status[e.index] == texts::kFailed1;
  });
  EXPECT_LT(text - events.begin(), box - events.begin());
  for (const std::string& line : LogLines()) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("DownloadThread"))) << "a failed verification is not logged";
  }
}

// Another scanner that turns up during a restart, earlier in the enumeration
// order than the one being updated: current firmware, a serial of its own.
sim::Options OtherScanner(const std::string& suffix) {
  sim::Options o;
  o.restart = sim::RestartPolicy::kManual;
  o.socketSuffix = suffix;
  o.serial = "OTHER0001";
  o.firmware = {Target(1), Target(2)};
  return o;
}

TEST_F(DownloadThreadTest, AnotherScannerThatAppearsDuringTheRestartIsNeverOpened) {
  sim::Options o = Scanner();
  o.restart = sim::RestartPolicy::kNever;
  StartScanner(o);
  sim::Simulator other(OtherScanner("a-other"));
  clock_.OnSleep([&](platform::DWORD) {
    if (!scanner_->Present() && !other.Present()) {
      ASSERT_TRUE(other.Start());
    }
  });
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0x2031000Fu);
  ExpectFinished(out);
  EXPECT_FALSE(out.deviceAfter);
  EXPECT_EQ(CommandsAfterInit(), DownloadCommands(1));
  EXPECT_TRUE(other.Present());
  EXPECT_THAT(other.Commands(), IsEmpty());
  EXPECT_EQ(other.Connections(), 0);
  EXPECT_EQ(StatusTexts().back(), texts::kFailed1);
}

TEST_F(DownloadThreadTest, TheScannerComesBackAtItsPathWhileAnotherOneIsPresent) {
  StartScanner();
  sim::Simulator other(OtherScanner("a-other"));
  // The other one turns up at the first restart; the scanner comes back at
  // the first attempt after each quiet time.
  int away = 0;
  clock_.OnSleep([&](platform::DWORD) {
    if (scanner_->Present()) {
      return;
    }
    if (!other.Present()) {
      ASSERT_TRUE(other.Start());
    }
    if (++away >= (scanner_->Restarts() == 1 ? 18 : 8)) {
      away = 0;
      scanner_->ComeBackNow();
    }
  });
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0u);
  ExpectFinished(out);
  // Firmware 2 goes to the scanner that answered as itself at its path.
  std::vector<std::string> expected = DownloadCommands(1);
  for (const char* c : {"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"}) {
    expected.push_back(c);
  }
  for (const std::string& c : DownloadCommands(2)) {
    expected.push_back(c);
  }
  const std::vector<std::string> after = CommandsAfterInit();
  ASSERT_GE(after.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_THAT(other.Commands(), IsEmpty());
}

// Another scanner at the same path after a restart (another serial number
// or model): it is asked only for its device information, and the run ends
// at once saying what became of the first one.
struct SwapCase {
  const char* name;
  int restart;        // the restart after which the other one answers
  bool firmware1Due;  // firmware 1 outdated (else only firmware 2)
  const char* model;  // of the other scanner
  const char* serial; // of the other scanner
  const char* states; // what the box says of the first scanner
  const char* log;    // the same in the log's words
};

void PrintTo(const SwapCase& c, std::ostream* os) {
  *os << c.name;
}

class SwapTest : public DownloadThreadTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapTest, TheOtherScannerGetsNothingButTheInquiries) {
  const SwapCase& c = GetParam();
  sim::Options o = Scanner();
  if (!c.firmware1Due) {
    o.firmware[0] = Target(1);
  }
  StartScanner(o);
  sim::Options stranger = OtherScanner(o.socketSuffix);
  stranger.model = c.model;
  stranger.serial = c.serial;
  stranger.firmware = o.firmware;
  std::unique_ptr<sim::Simulator> first;
  int away = 0;
  clock_.OnSleep([&](platform::DWORD) {
    if (first || scanner_->Present() || ++away < 2) {
      return;
    }
    away = 0;
    if (scanner_->Restarts() < c.restart) {
      scanner_->ComeBackNow();
      return;
    }
    first = std::move(scanner_);
    scanner_ = std::make_unique<sim::Simulator>(stranger);
    ASSERT_TRUE(scanner_->Start());
  });
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, update::kOtherScannerResult);
  EXPECT_EQ(out.outcome, tq::Outcome::OtherScanner);
  ExpectFinished(out);
  ASSERT_TRUE(first);
  EXPECT_EQ(scanner_->Commands(), (std::vector<std::string>{"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"}));
  EXPECT_FALSE(user_->readBack()) << "the other one's versions are not shown as the first one's";
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  EXPECT_THAT(boxes[1].text,
              HasSubstr(std::string("別のスキャナ（") + c.model + "、シリアル番号 " + c.serial + "）"));
  EXPECT_THAT(boxes[1].text, HasSubstr(std::string("最初のスキャナ（シリアル番号 SIM000001）: ") + c.states));
  EXPECT_THAT(boxes[1].text,
              HasSubstr("最初のスキャナを接続し直して、アップデートをもう一度実行してください。"));
  EXPECT_EQ(StatusTexts().back(), "別のスキャナが接続されたため、アップデートを中止しました。");
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_THAT(log.back(),
              HasSubstr(std::string("]DownloadThread - other scanner after the restart of firmware ") +
                        (c.restart == 2 || !c.firmware1Due ? "2" : "1") + " (" + c.log + "): model " +
                        c.model + " serial " + c.serial + ", expected RV-38T/LM SIM000001, at "));
}

INSTANTIATE_TEST_SUITE_P(
    Restart, SwapTest,
    ::testing::Values(SwapCase{"Firmware1OtherSerial", 1, true, "RV-38T/LM", "OTHER0001",
                               "ファームウェア１は書き込み済み、ファームウェア２は書き込んでいません。",
                               "firmware 1 written, firmware 2 not written"},
                      SwapCase{"Firmware1OtherModel", 1, true, "RV-40X/LM", "SIM000001",
                               "ファームウェア１は書き込み済み、ファームウェア２は書き込んでいません。",
                               "firmware 1 written, firmware 2 not written"},
                      SwapCase{"Firmware2OtherSerial", 2, true, "RV-38T/LM", "OTHER0001",
                               "ファームウェア１は書き込み済み、ファームウェア２は書き込み済みです。",
                               "firmware 1 written, firmware 2 written"},
                      SwapCase{
                          "OnlyFirmware2OtherModel", 1, false, "RV-40X/LM", "OTHER0002",
                          "ファームウェア１は書き込む必要がありません、ファームウェア２は書き込み済みです。",
                          "firmware 1 not needed, firmware 2 written"}),
    [](const auto& info) { return std::string(info.param.name); });

// How a run ends, for the end of the writing.
enum class RunEnd { Updated, RefusedLine, NeverBack, ReadBackRefused, WrongSum };

struct WritingEndCase {
  const char* name;
  RunEnd end;
  std::uint32_t result;
};

void PrintTo(const WritingEndCase& c, std::ostream* os) {
  *os << c.name;
}

class WritingEndTest : public DownloadThreadTest, public ::testing::WithParamInterface<WritingEndCase> {};

// The guard (signals held, sleep inhibited) goes once the scanner has
// answered the run's last command and the run's end is on record, before any
// box can wait for a person: a signal held meanwhile may end the program the
// moment the guard goes.
TEST_P(WritingEndTest, TheGuardGoesAfterTheEndIsRecordedAndBeforeAnyBox) {
  const WritingEndCase& c = GetParam();
  sim::Options o = Scanner();
  o.firmware[1] = Target(2); // only firmware 1 is sent
  sim::Fault fault;
  fault.action = sim::FaultAction::kDeviceError;
  fault.trigger = sim::TriggerKind::kFdLine;
  switch (c.end) {
  case RunEnd::Updated:
    break;
  case RunEnd::RefusedLine:
    fault.resultChars = "J1";
    fault.number = 3;
    o.faults.push_back(fault);
    break;
  case RunEnd::NeverBack:
    o.restart = sim::RestartPolicy::kNever;
    break;
  case RunEnd::ReadBackRefused:
    // The first inquiry after the restart (the dialog's seven, PD, the
    // lines, DD): an error answer without the data asked for.
    fault.resultChars = "J2";
    fault.trigger = sim::TriggerKind::kCommandNumber;
    fault.number = static_cast<int>(kInquiries + DownloadCommands(1).size() + 1);
    o.faults.push_back(fault);
    break;
  case RunEnd::WrongSum:
    fault.resultChars = "Q1";
    fault.number = 2;
    o.faults.push_back(fault);
    break;
  }
  StartScanner(o);
  if (c.end != RunEnd::NeverBack) {
    ComeBackAfterSleeps({18});
  }
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, c.result);
  ExpectFinished(out);
  EXPECT_EQ(user_->guards(), 1);
  const std::vector<RecordingUser::Event> events = user_->events();
  const auto isGuardEnd = [](const RecordingUser::Event& e) { return e.kind == EventKind::GuardEnded; };
  ASSERT_EQ(std::count_if(events.begin(), events.end(), isGuardEnd), 1);
  const auto guardEnd = std::find_if(events.begin(), events.end(), isGuardEnd);
  // The warning is the first box; every later one comes after the guard went.
  const auto firstBox = std::find_if(events.begin(), events.end(),
                                     [](const RecordingUser::Event& e) { return e.kind == EventKind::Box; });
  ASSERT_LT(firstBox, guardEnd);
  const auto boxAfterOk = std::find_if(
      firstBox + 1, events.end(), [](const RecordingUser::Event& e) { return e.kind == EventKind::Box; });
  EXPECT_EQ(boxAfterOk == events.end(), c.end == RunEnd::Updated);
  EXPECT_LT(guardEnd, boxAfterOk);
  const auto ended = std::find_if(events.begin(), events.end(), [](const RecordingUser::Event& e) {
    return e.kind == EventKind::Controls && e.controls == update::RunControls::Ended;
  });
  EXPECT_LT(guardEnd, ended);
  // The end is recorded once, with what was read back, while the guard holds.
  const auto isWriteEnd = [](const RecordingUser::Event& e) { return e.kind == EventKind::WriteEnded; };
  ASSERT_EQ(std::count_if(events.begin(), events.end(), isWriteEnd), 1);
  EXPECT_LT(std::find_if(events.begin(), events.end(), isWriteEnd), guardEnd);
  const auto readBack = std::find_if(events.begin(), events.end(), [](const RecordingUser::Event& e) {
    return e.kind == EventKind::ReadBack;
  });
  if (readBack != events.end()) {
    EXPECT_LT(readBack, std::find_if(events.begin(), events.end(), isWriteEnd));
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, WritingEndTest,
                         ::testing::Values(WritingEndCase{"Updated", RunEnd::Updated, 0},
                                           WritingEndCase{"RefusedLine", RunEnd::RefusedLine, 0x20014A31},
                                           WritingEndCase{"NeverBack", RunEnd::NeverBack, 0x2031000F},
                                           WritingEndCase{"ReadBackRefused", RunEnd::ReadBackRefused,
                                                          TQDV_STS_SHORT_RESPONSE_ERR},
                                           WritingEndCase{"WrongSum", RunEnd::WrongSum, kNotAtTarget}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scanner that came back after a restart does not answer who it is: the
// run stops there, nothing more is sent, and what became of each firmware is
// told (never that a read-back failed, nor that firmware 2 was written).
struct UncheckedCase {
  const char* name;
  int restart;       // the restart after which the inquiry fails
  bool firmware1Due; // firmware 1 outdated (else only firmware 2)
  const char* just;  // the firmware just written, as the box numbers it
  update::FirmwareFate fates[2];
  const char* states; // what the box says of the two
};

void PrintTo(const UncheckedCase& c, std::ostream* os) {
  *os << c.name;
}

class UncheckedTest : public DownloadThreadTest, public ::testing::WithParamInterface<UncheckedCase> {};

TEST_P(UncheckedTest, TheRunStopsAndSaysWhatBecameOfEachFirmware) {
  const UncheckedCase& c = GetParam();
  sim::Options o = Scanner();
  if (!c.firmware1Due) {
    o.firmware[0] = Target(1);
  }
  // The inquiry right after restart `c.restart`: the dialog's seven, then
  // each firmware sent before it with its own seven after its restart.
  std::size_t before = kInquiries;
  if (c.firmware1Due) {
    before += DownloadCommands(1).size();
  }
  if (c.restart == 2) {
    before += kInquiries + DownloadCommands(2).size();
  } else if (!c.firmware1Due) {
    before += DownloadCommands(2).size();
  }
  sim::Fault nak;
  nak.action = sim::FaultAction::kNak;
  nak.nakKind = '1';
  nak.trigger = sim::TriggerKind::kCommandNumber;
  nak.number = static_cast<int>(before + 1);
  o.faults.push_back(nak);
  StartScanner(o);
  ComeBackAfterSleeps(c.firmware1Due ? std::vector<int>{18, 8} : std::vector<int>{8});
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0x20312101u);
  EXPECT_EQ(out.outcome, tq::Outcome::Failed);
  EXPECT_TRUE(out.run.identityUnchecked);
  EXPECT_EQ(out.run.fates[0], c.fates[0]);
  EXPECT_EQ(out.run.fates[1], c.fates[1]);
  ExpectFinished(out);
  // From the refused inquiry on, nothing that writes.
  const std::vector<std::string> all = scanner_->Commands();
  ASSERT_GT(all.size(), before);
  for (std::size_t i = before; i < all.size(); ++i) {
    EXPECT_FALSE(all[i].starts_with("PD") || all[i].starts_with("FD") || all[i] == "DD") << all[i];
  }
  EXPECT_FALSE(user_->readBack());
  EXPECT_EQ(StatusTexts().back(), texts::kIdentityUncheckedStatus);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, texts::GeneralError("0x20312101"));
  EXPECT_EQ(boxes[2].text, texts::IdentityUnchecked(c.just, c.states));
  EXPECT_EQ(boxes[2].kind, BoxKind::Error);
  const std::optional<update::RunResult> told = user_->writeEnded();
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->identityUnchecked);
}

INSTANTIATE_TEST_SUITE_P(
    Restart, UncheckedTest,
    ::testing::Values(
        UncheckedCase{"AfterFirmware1",
                      1,
                      true,
                      "１",
                      {update::FirmwareFate::Written, update::FirmwareFate::NotWritten},
                      "ファームウェア１は書き込み済み、ファームウェア２は書き込んでいません。"},
        UncheckedCase{"AfterFirmware2",
                      2,
                      true,
                      "２",
                      {update::FirmwareFate::Written, update::FirmwareFate::Written},
                      "ファームウェア１は書き込み済み、ファームウェア２は書き込み済みです。"},
        UncheckedCase{"AfterFirmware2Alone",
                      1,
                      false,
                      "２",
                      {update::FirmwareFate::NotNeeded, update::FirmwareFate::Written},
                      "ファームウェア１は書き込む必要がありません、ファームウェア２は書き込み済みです。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write whose start cannot be put on record sends nothing at all: the
// history could not tell afterwards that the scanner was left half-written.
TEST_F(DownloadThreadTest, AStartThatCannotBeRecordedSendsNothing) {
  StartScanner(Scanner());
  const RunOutcome out = RunUpdate(true, false);

  EXPECT_EQ(out.result, update::kUnrecordedResult);
  EXPECT_EQ(out.outcome, tq::Outcome::Unrecorded);
  ExpectFinished(out);
  EXPECT_THAT(CommandsAfterInit(), IsEmpty());
  EXPECT_THAT(user_->phases(), IsEmpty());
  EXPECT_THAT(StatusTexts(), ElementsAre(texts::kUnrecordedStatus));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, texts::kUnrecorded);
  EXPECT_EQ(boxes[1].kind, BoxKind::Error);
  // The guard was taken at the OK and is gone before the box.
  EXPECT_EQ(user_->guards(), 1);
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "[#STAMP]DownloadThread - the start of the write could not be recorded, nothing sent");
}

} // namespace
} // namespace tq::test
