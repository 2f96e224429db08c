/*
 * Runs the main dialog on a headless backend and checks what it shows, logs and reports after
 * initialisation, how it can be left, and when the scanner connection is closed. Most tests
 * prepare the scanner side first, then register their steps with Agree and Drive, and only then
 * call RunTool, which runs those steps while the dialog is up. The steps copy the dialog's state
 * out and end the dialog, so the checks can follow once RunTool has returned. Parameterised tests
 * cover the outcomes of initialisation, the sum switch, the ways out and the scanner lock.
 */
#include "app/dialog_ids.h"
#include "app/downloader_dlg.h"
#include "device/handle.h"
#include "device/log_module.h"
#include "device/tqdv.h"
#include "framework/backend.h"
#include "platform/module.h"
#include "platform/scanner_lock.h"
#include "resources/resource_names.h"
#include "resources/texts.h"
#include "tests/app/support/app_fixture.h"
#include "tests/app/support/resource_sets.h"
#include "tests/device/support/info_answers.h"
#include "tests/device/support/scripted_peer.h"
#include "transport/discovery.h"
#include "transport/scanner_claim.h"
#include "transport/tqcommio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The sum of MB_TOPMOST 0x40000, MB_TASKMODAL 0x2000 and MB_ICONERROR 0x10; MB_OK adds 0. The box
// for another model uses MB_ICONERROR alone.
constexpr unsigned kStatusBoxError = 0x42010; // OK, error icon, task-modal, topmost

// The commands in the order the scanner receives them. The order is compared as well, and the lock
// test uses the count.
const std::vector<std::string> kInquiries = {"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"};
// Version and sum of firmware 1, then of firmware 2, the order in which Current and RightColumn
// read the boxes. The blank after a version is part of the text.
const std::vector<std::string> kTargets = {"V16 ", "E397", "V13 ", "B073"};
const std::vector<std::string> kNoTexts = {"", "", "", ""};

// Collects the texts in the order of the ids, whether or not the controls are visible. A control
// that doesn't exist gives a marker, so the comparison fails with a readable list and no null
// pointer is followed.
std::vector<std::string> Texts(const DialogState& state, std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int id : ids) {
    const ControlState* c = state.Find(id);
    out.push_back(c ? c->text : "<missing>");
  }
  return out;
}

std::vector<std::string> Current(const DialogState& s) {
  return Texts(s, {IDC_FW1_VERSION_BEFORE, IDC_FW1_SUM_BEFORE, IDC_FW2_VERSION_BEFORE, IDC_FW2_SUM_BEFORE});
}

std::vector<std::string> RightColumn(const DialogState& s) {
  return Texts(s, {IDC_FW1_VERSION_AFTER, IDC_FW1_SUM_AFTER, IDC_FW2_VERSION_AFTER, IDC_FW2_SUM_AFTER});
}

// Builds a fault that is triggered by the command's name, so the other inquiries are answered as
// usual.
sim::Fault FaultOn(const char* command, sim::FaultAction action) {
  sim::Fault f;
  f.action = action;
  f.trigger = sim::TriggerKind::kCommandName;
  f.name = command;
  return f;
}

// The dialog's own log lines, without the device layer's.
std::vector<std::string> DialogLines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    for (const char* prefix : {"OnInitDialog - ", "CounterRefresh - ", "DownloadThread - "}) {
      // rfind from position 0 matches only at the start of the line. No line can start with two of
      // the prefixes, so none is added twice.
      if (line.rfind(prefix, 0) == 0) {
        out.push_back(line);
      }
    }
  }
  return out;
}

// One outcome of the dialog's initialisation.
struct OutcomeCase {
  const char* name;
  std::optional<sim::Options> scanner;  // nothing: no scanner attached, or the peer below
  std::optional<std::string> fv1Result; // a scripted scanner answering FV1 with this result
  // False takes both firmware images out of the resources, which leaves the right column empty.
  bool withImages;
  std::optional<std::string> box; // the one message box, if any
  // Compared only when a box is expected; the cases without one hold 0.
  unsigned boxType;
  const char* status;
  tq::StatusMeaning meaning; // what the status line means, as the front end is told
  bool scannerRead;          // the front end is told the scanner's record
  bool startEnabled;
  // What DialogLines must return, exactly; an empty list means the dialog may log nothing of its
  // own.
  std::vector<std::string> log;
  // The left column, in the order Current reads it.
  std::vector<std::string> current;
};

// googletest finds this by argument-dependent lookup and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

// Starts from the default options and applies one change, so a case states only what differs. A
// lambda without captures converts to the function pointer.
sim::Options With(void (*change)(sim::Options&)) {
  sim::Options o;
  change(o);
  return o;
}

std::vector<OutcomeCase> Outcomes() {
  // The default options describe a scanner with old firmware: V15 and V12, against the targets V16
  // and V13.
  const sim::Options outdated;
  return {
      {"NoScanner",
       std::nullopt,
       std::nullopt,
       true,
       text::kNoScannerBox,
       kStatusBoxError,
       text::kNotConnected,
       tq::StatusMeaning::Plain,
       false,
       false,
       {"OnInitDialog - TqDv_OpenSingle:0x20210002"},
       kNoTexts},
      {"InformationFailed",
       With([](sim::Options& o) { o.faults = {FaultOn("SN", sim::FaultAction::kNak)}; }),
       std::nullopt,
       true,
       text::GeneralError(0x20312101),
       kStatusBoxError,
       text::kInfoFailed,
       tq::StatusMeaning::Plain,
       false,
       false,
       {"CounterRefresh - TqDv_GetInfo:0x20312101"},
       kNoTexts},
      // The last inquiry's scanner status is what reading the information returns.
      {"DeviceErrorJ",
       std::nullopt,
       "J7",
       true,
       text::GeneralError(0x20014a37),
       kStatusBoxError,
       text::kInfoFailed,
       tq::StatusMeaning::Plain,
       false,
       false,
       {"CounterRefresh - TqDv_GetInfo:0x20014a37"},
       kNoTexts},
      // Any other scanner status counts as success.
      {"DeviceErrorOther",
       std::nullopt,
       "Q1",
       true,
       std::nullopt,
       0,
       text::kReady,
       tq::StatusMeaning::Ready,
       true,
       true,
       {},
       {"V15 ", "D1A2", "V13 ", "B074"}},
      {"OtherModel",
       With([](sim::Options& o) { o.model = "RV-38T/LX"; }),
       std::nullopt,
       true,
       text::kOtherModel,
       MB_ICONERROR,
       text::kOtherModel,
       tq::StatusMeaning::Plain,
       true,
       false,
       {},
       kNoTexts},
      {"LongerModelName",
       With([](sim::Options& o) { o.model = "RV-38T/LM2"; }),
       std::nullopt,
       true,
       text::kOtherModel,
       MB_ICONERROR,
       text::kOtherModel,
       tq::StatusMeaning::Plain,
       true,
       false,
       {},
       kNoTexts},
      {"NothingToUpdate",
       CurrentScanner(),
       std::nullopt,
       true,
       std::nullopt,
       0,
       text::kNothingToDo,
       tq::StatusMeaning::NothingToDo,
       true,
       false,
       {},
       kTargets},
      {"UpdatePossible",
       outdated,
       std::nullopt,
       true,
       std::nullopt,
       0,
       text::kReady,
       tq::StatusMeaning::Ready,
       true,
       true,
       {},
       {"V15 ", "D1A2", "V12 ", "A0B1"}},
      {"OnlyFirmware2Differs",
       With([](sim::Options& o) {
         // Firmware 1 is at its target, and firmware 2 has the target version V13 but the sum B074
         // instead of B073. A different sum alone is enough to make an update possible.
         o.firmware = {{{"V16 ", "E397"}, {"V13 ", "B074"}}};
       }),
       std::nullopt,
       true,
       std::nullopt,
       0,
       text::kReady,
       tq::StatusMeaning::Ready,
       true,
       true,
       {},
       {"V16 ", "E397", "V13 ", "B074"}},
      {"NoImages",
       outdated,
       std::nullopt,
       false,
       std::nullopt,
       0,
       text::kNothingToDo,
       tq::StatusMeaning::NothingToDo,
       true,
       false,
       {},
       {"V15 ", "D1A2", "V12 ", "A0B1"}},
  };
}

class OutcomeTest : public AppTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Sets up the scanner side of the case, runs the tool once, and compares the state copied at the
// dialog's start, the boxes, the log and the news with the table.
TEST_P(OutcomeTest, ShowsTheOutcomeOfInitialisation) {
  const OutcomeCase& c = GetParam();
  if (c.scanner) {
    StartScanner(*c.scanner);
  }
  std::unique_ptr<ScriptedPeer> peer;
  if (c.fv1Result) {
    // Replaces the answer to FV1, giving it both data and the result under test. With Q1 the data
    // V13 and B074 reach the boxes; with J7 the same data is sent, but all four boxes stay empty.
    InfoAnswers answers;
    answers.Data("FV1", "V13 ,B074", *c.fv1Result);
    peer = std::make_unique<ScriptedPeer>(answers.Responder());
    ASSERT_TRUE(peer->Start());
  }
  // Declared outside the block so that the removal lasts through RunTool and not just to the end
  // of the if.
  std::optional<ScopedResourceChange> noImages;
  if (!c.withImages) {
    noImages.emplace(std::initializer_list<unsigned>{IDR_FIRMWARE1, IDR_FIRMWARE2});
  }
  Agree();
  // Stays empty if the dialog never comes up, which the ASSERT after RunTool catches before the
  // state is read.
  std::optional<DialogState> atStart;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    atStart = d.state();
    // Ends the dialog, so that RunTool can return.
    d.Key(DialogKey::Escape);
  });

  RunTool({"/ErrLog", "/Sum"});

  ASSERT_TRUE(atStart);
  const DialogState& s = *atStart;
  const auto boxes = Boxes();
  if (c.box) {
    // An ASSERT, because the lines below index the first box. On failure the backend's dump shows
    // what happened instead.
    ASSERT_EQ(boxes.size(), 1u) << backend_.Dump();
    EXPECT_EQ(boxes[0].text, *c.box);
    EXPECT_EQ(boxes[0].caption, text::kCaption);
    EXPECT_EQ(boxes[0].type, c.boxType);
    // The box has no owner window, although it is recorded under the dialog that raised it.
    EXPECT_EQ(boxes[0].owner, 0);
    EXPECT_EQ(boxes[0].dialog, IDD_DOWNLOADER_DIALOG);
  } else {
    EXPECT_THAT(boxes, IsEmpty()) << backend_.Dump();
  }
  EXPECT_EQ(s.Find(IDC_STATUS)->text, c.status);
  EXPECT_EQ(s.Find(IDC_START)->enabled, c.startEnabled);
  EXPECT_TRUE(s.Find(IDC_EXIT)->enabled);
  // TRUE from initialisation focuses the start button; every other outcome leaves no focus.
  EXPECT_EQ(s.focus, c.startEnabled ? IDC_START : 0);
  EXPECT_EQ(Current(s), c.current);
  // The right column depends on the firmware images alone: it holds the targets even when no
  // scanner is attached.
  EXPECT_EQ(RightColumn(s), c.withImages ? kTargets : kNoTexts);
  EXPECT_EQ(DialogLines(LogTexts()), c.log);

  // The front end is told the scanner once its record was read, and what the
  // status line means.
  std::vector<tq::ScannerRead> scanners;
  std::vector<tq::StatusLine> lines;
  // Sorts out the two kinds of news checked here and passes over the others.
  for (const tq::News& news : backend_.News()) {
    if (const auto* read = std::get_if<tq::ScannerRead>(&news)) {
      scanners.push_back(*read);
    } else if (const auto* line = std::get_if<tq::StatusLine>(&news)) {
      lines.push_back(*line);
    }
  }
  // A scanner of another model is reported too, even though its version boxes stay empty and the
  // start button is disabled.
  ASSERT_EQ(scanners.size(), c.scannerRead ? 1u : 0u) << backend_.Dump();
  if (c.scannerRead) {
    EXPECT_EQ(scanners[0].moment, tq::ScannerMoment::Before);
    EXPECT_EQ(scanners[0].facts.product, "3005");
    ASSERT_TRUE(scanners[0].facts.answers);
    EXPECT_FALSE(scanners[0].facts.answers->model.empty());
    EXPECT_FALSE(scanners[0].facts.answers->fw1Version.empty());
  }
  // Exactly one status line is expected, so an interim one sent before the final outcome would
  // fail here.
  ASSERT_EQ(lines.size(), 1u) << backend_.Dump();
  EXPECT_EQ(lines[0].text, c.status);
  EXPECT_EQ(lines[0].meaning, c.meaning);

  // The box comes before the status line.
  if (c.box) {
    const auto events = backend_.Events();
    auto box = std::find_if(events.begin(), events.end(),
                            [](const HeadlessEvent& e) { return e.kind == HeadlessEvent::Kind::MessageBox; });
    // The search starts at the box, so a status text set before it doesn't count. Without a box it
    // starts at the end and finds nothing, which fails as well.
    auto status = std::find_if(box, events.end(), [&](const HeadlessEvent& e) {
      return e.kind == HeadlessEvent::Kind::Change && e.change.kind == ChangeKind::Text &&
             e.change.control == IDC_STATUS && e.change.text == c.status;
    });
    EXPECT_NE(status, events.end()) << backend_.Dump();
  }
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Initialisation, OutcomeTest, ::testing::ValuesIn(Outcomes()),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) {
                           return std::string(info.param.name);
                         });

// A plain TEST_F on the parameterised fixture: it runs once and must not call GetParam. No scanner
// is started, so the window is checked after a failed open.
TEST_F(OutcomeTest, SetsUpTheWindowWhateverTheOutcome) {
  Agree();
  std::optional<DialogState> atStart;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    atStart = d.state();
    d.Key(DialogKey::Escape);
  });

  RunTool();

  ASSERT_TRUE(atStart);
  const DialogState& s = *atStart;
  EXPECT_EQ(s.window.text, text::kCaption);
  ASSERT_TRUE(s.bigIcon);
  // One icon, loaded from the tool's resources, serves as both the big and the small one; the
  // information icon below comes from the system.
  EXPECT_EQ(s.bigIcon, s.smallIcon);
  EXPECT_EQ(s.bigIcon->source, IconImage::Source::Resource);
  EXPECT_EQ(s.bigIcon->id, IDR_MAINFRAME);
  EXPECT_FALSE(s.bigIcon->bytes.empty());
  const ControlState* info = s.Find(IDC_INFO_ICON);
  ASSERT_TRUE(info->icon);
  EXPECT_EQ(info->icon->source, IconImage::Source::System);
  EXPECT_EQ(info->icon->id, IDI_INFORMATION);
  EXPECT_EQ(s.Find(IDC_INSTRUCTIONS)->text,
            "スキャナとパソコンをUSBケーブルで直接接続し、\n"
            "アップデート中はパソコンやスキャナを操作しないでください。\n"
            "アップデートは約２分で完了します。（環境により時間が異なります。）");
  EXPECT_EQ(s.Find(IDC_GROUP_BEFORE)->text, "現在のバージョン");
  EXPECT_EQ(s.Find(IDC_GROUP_AFTER)->text, "アップデートするバージョン");
  EXPECT_EQ(s.Find(IDC_PROGRESS)->pos, 0);
  // With no update running, the close box has to stay usable.
  EXPECT_EQ(s.close, SysMenuClose::Enabled);
}

// Without /Sum the four sum boxes are hidden but hold the same values.
class SumBoxTest : public AppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SumBoxTest, SumBoxesAreFilledEitherWay) {
  const bool sum = GetParam();
  StartScanner();
  Agree();
  std::optional<DialogState> atStart;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    atStart = d.state();
    d.Key(DialogKey::Escape);
  });

  // The switch is recognised in capitals too, while /Sum:1 doesn't count as the switch and stands
  // for the case without it.
  RunTool(sum ? std::vector<std::string>{"/SUM"} : std::vector<std::string>{"/Sum:1"});

  ASSERT_TRUE(atStart);
  const DialogState& s = *atStart;
  // Compared before visibility and without regard to it: a hidden sum box must hold the same text
  // as a shown one.
  EXPECT_EQ(Texts(s, {IDC_FW1_SUM_BEFORE, IDC_FW2_SUM_BEFORE, IDC_FW1_SUM_AFTER, IDC_FW2_SUM_AFTER}),
            (std::vector<std::string>{"D1A2", "A0B1", "E397", "B073"}));
  for (int id : {IDC_FW1_SUM_BEFORE, IDC_FW2_SUM_BEFORE, IDC_FW1_SUM_AFTER, IDC_FW2_SUM_AFTER}) {
    EXPECT_EQ(s.Find(id)->visible, sum) << id;
  }
  // The version boxes don't depend on the switch.
  for (int id :
       {IDC_FW1_VERSION_BEFORE, IDC_FW2_VERSION_BEFORE, IDC_FW1_VERSION_AFTER, IDC_FW2_VERSION_AFTER}) {
    EXPECT_TRUE(s.Find(id)->visible) << id;
  }
}

// Bool() runs the test with false and with true, named NoSum and Sum.
INSTANTIATE_TEST_SUITE_P(Switch, SumBoxTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Sum" : "NoSum");
                         });

// How the idle dialog can be left, and how not.
struct ExitCase {
  const char* name;
  // Leaves the dialog in one particular way. It is a plain function pointer, so the lambdas in the
  // table can't capture anything.
  void (*act)(HeadlessDialog& d);
  // The value the dialog must end with, read from its Destroy event.
  int result;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

class IdleExitTest : public AppTest, public ::testing::WithParamInterface<ExitCase> {};

// Tries Enter with the focus on a version box first, which must leave the dialog open, then the
// way out under test, which must end it at once.
TEST_P(IdleExitTest, EndsTheDialog) {
  StartScanner();
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [](HeadlessDialog& d) {
    // Enter without a focused button never ends the dialog.
    d.dialog().GotoDlgCtrl(d.dialog().GetDlgItem(IDC_FW1_VERSION_BEFORE));
    d.Key(DialogKey::Enter);
    EXPECT_FALSE(d.Ended());
    GetParam().act(d);
    EXPECT_TRUE(d.Ended());
  });

  RunTool();

  const auto destroyed = backend_.Events(HeadlessEvent::Kind::Destroy);
  // The agreement dialog is destroyed first and the main dialog second, hence index 1 below.
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[1].dialog, IDD_DOWNLOADER_DIALOG);
  EXPECT_EQ(destroyed[1].value, GetParam().result);
  EXPECT_THAT(scanner_->Commands(), ElementsAreArray(kInquiries)); // nothing was sent
}

// Only the exit button ends with IDOK; Escape, the close box and Alt+F4 all give IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    Ways, IdleExitTest,
    ::testing::Values(ExitCase{"ExitButton", [](HeadlessDialog& d) { EXPECT_TRUE(d.Click(IDC_EXIT)); }, IDOK},
                      ExitCase{"Esc", [](HeadlessDialog& d) { d.Key(DialogKey::Escape); }, IDCANCEL},
                      ExitCase{"CloseBox", [](HeadlessDialog& d) { EXPECT_TRUE(d.Close()); }, IDCANCEL},
                      ExitCase{"AltF4", [](HeadlessDialog& d) { d.Key(DialogKey::AltF4); }, IDCANCEL}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

using ClosingTest = AppTest;

// No scanner is started, so the open fails. The whole log is compared, not just the dialog's own
// lines, so that a message from the device layer would show up.
TEST_F(ClosingTest, AfterAFailedOpenNothingIsClosed) {
  Agree();
  RunTool({"/ErrLog"});

  // A close of a connection that never opened would have logged a handle error.
  EXPECT_THAT(LogTexts(), ElementsAre("OnInitDialog - TqDv_OpenSingle:0x20210002"));
  EXPECT_EQ(TqDv_OpenCount(), 0);
}

TEST_F(ClosingTest, AfterAGoodOpenTheConnectionIsClosedOnce) {
  StartScanner();
  Agree();
  // Taken while the dialog is up: only if the connection was open then does the zero afterwards
  // show that it was closed.
  bool openWhileRunning = false;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    openWhileRunning = TqDv_OpenCount() == 1;
    d.Key(DialogKey::Escape);
  });

  RunTool({"/ErrLog"});

  EXPECT_TRUE(openWhileRunning);
  EXPECT_EQ(TqDv_OpenCount(), 0);
  EXPECT_THAT(LogTexts(), IsEmpty()); // no second close with a dead handle
  // One connection for the whole run: the dialog keeps the one it opened and doesn't connect a
  // second time.
  EXPECT_EQ(scanner_->Connections(), 1);
  // The scanner is free again at once.
  TqDvConnection again;
  EXPECT_EQ(TqDv_OpenSingle(again), TQDV_STS_SUCCESS);
  EXPECT_EQ(TqDv_Close(again), TQDV_STS_SUCCESS);
}

// Builds the application and the dialog by hand instead of using RunTool, because the test needs
// the dialog object after DoModal has returned.
TEST_F(ClosingTest, DestroyingTheWindowAgainClosesNothing) {
  StartScanner();
  CDownloaderApp app;
  app.m_hLogModule = platform::InstanceHandle();
  // RunTool isn't there to set up the log, so the module is handed to the context here.
  context_.SetLogModule(app.m_hLogModule);
  context_.UseUi(backend_);
  CDownloaderDlg dialog(app);
  backend_.Drive(IDD_DOWNLOADER_DIALOG, [](HeadlessDialog& d) { d.Key(DialogKey::Escape); });

  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(TqDv_OpenCount(), 0);
  // DoModal has already destroyed the window and closed the connection. This second call must
  // neither close it again nor log an error.
  dialog.DestroyWindow();

  EXPECT_THAT(LogTexts(), IsEmpty());
  EXPECT_EQ(TqDv_OpenCount(), 0);
}

// Another copy of the tool (another user, another runtime folder) holds the
// scanner's lock: by its port, the scanner is never opened; by its serial
// number, it is read and let go before anything is written.
struct LockedCase {
  const char* name;
  // True locks the key made from the port, false the key made from the serial number.
  bool byPort;
  std::size_t commands; // what the scanner receives
};

class LockedTest : public AppTest, public ::testing::WithParamInterface<LockedCase> {};

// Takes the lock as another copy would, runs the tool, and checks that it reports the scanner as
// being updated, keeps the start button disabled and sends no more than the case allows.
TEST_P(LockedTest, AScannerAnotherCopyUpdatesIsLeftAlone) {
  const LockedCase& c = GetParam();
  const sim::Options options;
  StartScanner(options);
  const std::vector<tqcommio::Candidate> found = tqcommio::FindCandidates();
  // Exactly one candidate may be found, because its path makes the port key and is expected in the
  // box and in the log.
  ASSERT_EQ(found.size(), 1u);
  const std::string path = found[0].path;
  // A local of the test, so the lock is still held while the tool runs.
  const platform::ScannerLock elsewhere =
      platform::ScannerLock::Take(c.byPort ? tqcommio::PortKey(path) : tqcommio::SerialKey(options.serial));
  ASSERT_TRUE(elsewhere.held());

  Agree();
  std::optional<DialogState> atStart;
  // Starts at -1 to tell a step that never ran from a count of 0.
  int openWhileShown = -1;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    atStart = d.state();
    openWhileShown = TqDv_OpenCount();
    d.Key(DialogKey::Escape);
  });
  RunTool({"/ErrLog"});

  ASSERT_TRUE(atStart);
  EXPECT_EQ(atStart->Find(IDC_STATUS)->text, texts::dialog::kBeingUpdated);
  EXPECT_FALSE(atStart->Find(IDC_START)->enabled);
  // Read while the dialog is still up: the scanner has to be let go during initialisation, not
  // only when the user leaves.
  EXPECT_EQ(openWhileShown, 0);
  const auto boxes = Boxes();
  // Both boxes are indexed below, so a different count stops the test here.
  ASSERT_EQ(boxes.size(), 2u) << backend_.Dump();
  // The in-use box as ever, then the tool's own.
  EXPECT_NE(boxes[0].text.find("使用中"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[1].text, texts::Fill(texts::hint::kBeingUpdated, {path}));
  // The port is known without asking the scanner, so that case sends 0 commands. The serial number
  // has to be read first, so the other one sends all 7 inquiries.
  EXPECT_EQ(scanner_->Commands().size(), c.commands);
  const std::vector<std::string> lines = DialogLines(LogTexts());
  // back() on an empty list would be undefined, so an empty log stops the test first.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "OnInitDialog - being updated: another copy of the tool holds the scanner's lock, at " + path);
}

INSTANTIATE_TEST_SUITE_P(AnotherCopy, LockedTest,
                         ::testing::Values(LockedCase{"ByPort", true, 0},
                                           LockedCase{"BySerialNumber", false, kInquiries.size()}),
                         [](const ::testing::TestParamInfo<LockedCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace tq::test
