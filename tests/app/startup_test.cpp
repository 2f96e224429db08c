/*
 * Runs the whole tool inside the test process and checks the order of its start-up: runtime
 * folder, own mutex, agreement, sibling mutexes, settings file, main dialog. A test first sets up
 * the surroundings (held mutexes, files, scripts queued with Agree or Drive), then calls RunTool,
 * which returns when the tool has ended, and then reads the recorded events, boxes and log. The
 * objects returned by Hold must outlive RunTool, or the tool finds the name free. How far start-up
 * got is mostly told by what is absent, such as a dialog that never opened.
 */
#include "app/dialog_ids.h"
#include "device/log_module.h"
#include "platform/knock.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/named_mutex.h"
#include "tests/app/support/app_fixture.h"
#include "transport/tqcommio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <mutex>
#include <vector>

namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These have to match the names the programs use byte for byte; with a differing name Hold would
// still succeed, but the tool would not notice it.
constexpr char kOwn[] = "VistoriaLX-PD7 Download tool";
constexpr char kAssistant[] = "VistoriaLX-PD7 Assistant";
constexpr char kCalibration[] = "VistoriaLX-PD7 CalibrationApp";
constexpr char kCounter[] = "VistoriaLX-PD7 CounterApp";

// Holds a mutex name as a running program would.
platform::NamedMutex Hold(const char* name) {
  platform::NamedMutex held = platform::NamedMutex::Create(name);
  EXPECT_TRUE(held.valid());
  // Success rather than ERROR_ALREADY_EXISTS shows that this call created the name, so nothing
  // left over from an earlier test is holding it.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
  return held;
}

// Tests a name by creating it. The last error has to be read straight after Create, before another
// call can change it; the probe itself goes away on return.
bool Taken(const char* name) {
  platform::NamedMutex probe = platform::NamedMutex::Create(name);
  return platform::GetLastError() == platform::ERROR_ALREADY_EXISTS;
}

using StartupTest = AppTest;

TEST_F(StartupTest, SecondCopyEndsBeforeTheAgreement) {
  platform::NamedMutex first = Hold(kOwn);
  // With a sibling running as well, a missing box shows that the tool's own name is checked before
  // the siblings' names.
  platform::NamedMutex assistant = Hold(kAssistant);
  Agree();

  EXPECT_EQ(RunTool({"/ErrLog"}), 0);

  EXPECT_THAT(backend_.Events(), IsEmpty()) << backend_.Dump();
  EXPECT_THAT(LogTexts(), IsEmpty());
}

// The second copy, silent as ever, knocks at the first, which hears it.
TEST_F(StartupTest, SecondCopyKnocksAtTheFirst) {
  platform::NamedMutex first = Hold(kOwn);
  // The lock, the condition and the counter are declared before the listener, so they are
  // destroyed after it and its callback cannot touch dead objects.
  std::mutex lock;
  std::condition_variable knocked;
  int knocks = 0;
  const platform::KnockListener listener(kOwn, [&] {
    const std::lock_guard<std::mutex> hold(lock);
    ++knocks;
    knocked.notify_all();
  });
  // Checked before the tool runs: a knock sent while nobody listens would only show up as a
  // timeout below.
  ASSERT_TRUE(listener.listening());

  EXPECT_EQ(RunTool(), 0);

  // Declared after the listener and so released before it is destroyed; a callback still waiting
  // for the lock can then finish.
  std::unique_lock<std::mutex> wait(lock);
  // The predicate is tested before the first wait, so a knock that came during RunTool is not
  // missed. The 20 seconds only bound a failing run.
  EXPECT_TRUE(knocked.wait_for(wait, std::chrono::seconds(20), [&] { return knocks == 1; }));
  EXPECT_THAT(backend_.Events(), IsEmpty()) << backend_.Dump();
}

// The first copy comes to the front when knocked at, whichever dialog is up.
TEST_F(StartupTest, FirstCopyComesToTheFrontWhenAnotherIsStarted) {
  Drive(IDD_LICENSE_DIALOG, [this](HeadlessDialog& d) {
    // The tool runs in this process with its dialog up, so it is the one that hears this knock.
    EXPECT_TRUE(platform::Knock(kOwn));
    EXPECT_TRUE(d.RunUntil([this] { return !backend_.Events(HeadlessEvent::Kind::Front).empty(); }));
    d.Click(IDCANCEL);
  });

  EXPECT_EQ(RunTool(), 0);

  EXPECT_EQ(backend_.Events(HeadlessEvent::Kind::Front).size(), 1u) << backend_.Dump();
  EXPECT_FALSE(platform::Knock(kOwn)) << "nobody listens once the tool has ended";
}

TEST_F(StartupTest, DeclinedTermsEndSilentlyEvenWithASiblingRunning) {
  platform::NamedMutex assistant = Hold(kAssistant);
  // kCalibration is the one sibling name not held here, so probing it at the end can tell whether
  // the tool took it.
  platform::NamedMutex counter = Hold(kCounter);
  Drive(IDD_LICENSE_DIALOG, [](HeadlessDialog& d) { d.Click(IDCANCEL); });

  EXPECT_EQ(RunTool(), 0);

  EXPECT_THAT(OpenedDialogs(), ElementsAre(IDD_LICENSE_DIALOG));
  EXPECT_THAT(Boxes(), IsEmpty()) << backend_.Dump();
  // The sibling checks were never made: the names were not even tried.
  EXPECT_FALSE(Taken(kCalibration));
}

// Every way out of the agreement dialog other than "同意する" ends start-up.
struct RefusalCase {
  const char* name;
  void (*act)(HeadlessDialog& d);
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusalTest : public AppTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, EndsStartUpSilently) {
  Drive(IDD_LICENSE_DIALOG, [](HeadlessDialog& d) { GetParam().act(d); });

  EXPECT_EQ(RunTool(), 0);

  EXPECT_THAT(OpenedDialogs(), ElementsAre(IDD_LICENSE_DIALOG));
  const auto destroyed = backend_.Events(HeadlessEvent::Kind::Destroy);
  ASSERT_EQ(destroyed.size(), 1u);
  // Each way out gives the same result as the "同意しない" button, so start-up has a single refusal to
  // handle.
  EXPECT_EQ(destroyed[0].value, IDCANCEL);
  EXPECT_THAT(Boxes(), IsEmpty());
}

// Enter refuses because the dialog opens with the focus on "同意しない", so a hasty key press does not
// accept the terms.
INSTANTIATE_TEST_SUITE_P(
    Ways, RefusalTest,
    ::testing::Values(RefusalCase{"DoNotAgree", [](HeadlessDialog& d) { EXPECT_TRUE(d.Click(IDCANCEL)); }},
                      RefusalCase{"EnterPressesDoNotAgree",
                                  [](HeadlessDialog& d) { d.Key(DialogKey::Enter); }},
                      RefusalCase{"Esc", [](HeadlessDialog& d) { d.Key(DialogKey::Escape); }},
                      RefusalCase{"CloseBoxAndAltF4DoNothing",
                                  [](HeadlessDialog& d) {
                                    EXPECT_FALSE(d.Close());
                                    d.Key(DialogKey::AltF4);
                                    // Neither the close box nor Alt+F4 may have ended the dialog;
                                    // the Escape that follows is what ends it, and without it the
                                    // script would leave the dialog open.
                                    EXPECT_FALSE(d.Ended());
                                    d.Key(DialogKey::Escape);
                                  }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

struct ExclusionCase {
  const char* name;
  // Held in this order, which is not always the order in which the tool checks them.
  std::vector<const char*> running;
  const char* text; // nullptr: no message, the main dialog opens
};

void PrintTo(const ExclusionCase& c, std::ostream* os) {
  *os << c.name;
}

class ExclusionTest : public AppTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionTest, FirstRunningSiblingIsNamedBeforeThisTool) {
  const ExclusionCase& c = GetParam();
  // Keeps every mutex until the test ends; a temporary in the loop would free its name before the
  // tool starts.
  std::vector<platform::NamedMutex> held;
  for (const char* name : c.running) {
    held.push_back(Hold(name));
  }
  Agree();

  EXPECT_EQ(RunTool(), 0);

  const auto boxes = Boxes();
  // Has to come before the text is compared, since c.text is null when no sibling runs.
  if (c.text == nullptr) {
    EXPECT_THAT(OpenedDialogs(), ElementsAre(IDD_LICENSE_DIALOG, IDD_DOWNLOADER_DIALOG));
    return;
  }
  EXPECT_THAT(OpenedDialogs(), ElementsAre(IDD_LICENSE_DIALOG));
  ASSERT_EQ(boxes.size(), 1u) << backend_.Dump();
  EXPECT_EQ(boxes[0].text, c.text);
  EXPECT_EQ(boxes[0].caption, text::kCaption);
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0].owner, -1);
}

// The cases with two siblings hold kCounter first and still expect the other one's message: for
// {kCounter, kAssistant} the text names the Assistant. So the tool's own order decides, not the
// order of starting, and only one box appears.
INSTANTIATE_TEST_SUITE_P(
    Siblings, ExclusionTest,
    ::testing::Values(ExclusionCase{"Assistant",
                                    {kAssistant},
                                    "常駐のVistoria W Assistantを終了してから、\n"
                                    "Vistoria W ファームウェア アップデートツールを実行してください。"},
                      ExclusionCase{"Calibration",
                                    {kCalibration},
                                    "Vistoria W キャリブレーションツールを終了してから、\n"
                                    "Vistoria W ファームウェア アップデートツールを実行してください。"},
                      ExclusionCase{"Counter",
                                    {kCounter},
                                    "Vistoria W カウントツールを終了してから、\n"
                                    "Vistoria W ファームウェア アップデートツールを実行してください。"},
                      ExclusionCase{"AssistantWinsOverCounter",
                                    {kCounter, kAssistant},
                                    "常駐のVistoria W Assistantを終了してから、\n"
                                    "Vistoria W ファームウェア アップデートツールを実行してください。"},
                      ExclusionCase{"CalibrationWinsOverCounter",
                                    {kCounter, kCalibration},
                                    "Vistoria W キャリブレーションツールを終了してから、\n"
                                    "Vistoria W ファームウェア アップデートツールを実行してください。"},
                      ExclusionCase{"NoneRunning", {}, nullptr}),
    [](const ::testing::TestParamInfo<ExclusionCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, HoldsAllFourNamesWhileTheDialogRuns) {
  Agree();
  std::vector<bool> taken;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    // Probed while the main dialog is up, when all the checks have passed. The answers are
    // collected here and compared after the run.
    for (const char* name : {kOwn, kAssistant, kCalibration, kCounter}) {
      taken.push_back(Taken(name));
    }
    d.Key(DialogKey::Escape);
  });

  RunTool();

  EXPECT_THAT(taken, ElementsAre(true, true, true, true));
  // Never released, so a second start finds itself running.
  backend_.ClearEvents();
  // Queued although the second run should end before it: if start-up went on, the agreement would
  // open and leave events behind.
  Agree();
  RunTool();
  EXPECT_THAT(backend_.Events(), IsEmpty());
}

// Folder modes are POSIX's: Windows folders have no group or others bits.
#ifndef _WIN32
TEST_F(StartupTest, AnUnusableRuntimeFolderIsNamedOnStandardErrorAndInTheLog) {
  // Made first by someone else and left open to all, as a /tmp folder can be.
  const std::string open = dir_ / "open-to-all";
  // The mode is set by a separate chmod because the umask would normally take the write bits for
  // group and others off a new folder.
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0777);
  ::setenv("TQ_RUNTIME_DIR", open.c_str(), 1);
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [](HeadlessDialog& d) { d.Key(DialogKey::Escape); });

  ::testing::internal::CaptureStderr();
  const int status = RunTool({"/ErrLog"});
  const std::string errors = ::testing::internal::GetCapturedStderr();

  // Standard error and the box share this Japanese text, while the log has an English wording of
  // its own.
  const std::string problem =
      "実行時フォルダ " + open + " を使えません: グループか他のユーザーが書き込めます（モード 0777）";
  EXPECT_EQ(errors, "rv38-update: " + problem + "\n");
  // The log keeps the system's words, for support.
  EXPECT_THAT(LogTexts(), ElementsAre("InitInstance - runtime folder " + open +
                                      " cannot be used: its group or others can write it (mode 0777)"));
  // Without its mutexes nothing could keep another copy off the scanner:
  // start-up ends with a box of its own, before any dialog.
  EXPECT_EQ(status, 2);
  EXPECT_THAT(OpenedDialogs(), IsEmpty());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << backend_.Dump();
  EXPECT_EQ(boxes[0].text,
            "アップデートツールの実行時フォルダが使えないため、アップデートを行うことが出来ません。\n" +
                problem +
                "\n\n実行時フォルダ（TQ_RUNTIME_DIR、なければ XDG_RUNTIME_DIR）を、このユーザーだけが"
                "書き込めるフォルダにしてから、もう一度実行してください。");
  EXPECT_EQ(boxes[0].type, MB_ICONERROR);
}
#endif

// A malformed settings file is read only once the second-copy, terms and
// sibling checks have passed: those endings show what they always show.
struct SettingOrderCase {
  const char* name;
  const char* held;  // a mutex a running program holds; nullptr: none
  bool agree;        // the terms are accepted
  std::size_t boxes; // boxes shown
  bool settingBox;   // the last one names the malformed setting
  int status;
};

void PrintTo(const SettingOrderCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingOrderTest : public AppTest, public ::testing::WithParamInterface<SettingOrderCase> {};

TEST_P(SettingOrderTest, TheSettingsComeAfterTheChecks) {
  const SettingOrderCase& c = GetParam();
  const std::string folder = configHome() + "/rv38-update";
  std::filesystem::create_directories(folder);
  WriteFile(folder + "/scanner.ini", "[Usb]\nVendorId=12345\n");
  // Declared outside the if so that the name stays held through RunTool; left as it is, it holds
  // none.
  platform::NamedMutex held;
  if (c.held != nullptr) {
    held = Hold(c.held);
  }
  if (c.agree) {
    Agree();
  } else {
    Drive(IDD_LICENSE_DIALOG, [](HeadlessDialog& d) { d.Click(IDCANCEL); });
  }

  EXPECT_EQ(RunTool(), c.status);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), c.boxes) << backend_.Dump();
  if (c.settingBox) {
    EXPECT_NE(boxes.back().text.find("scanner.ini の VendorId '12345' は使えません"), std::string::npos)
        << boxes.back().text;
  }
  if (!c.settingBox) {
    // A sibling's box is allowed here, but it must not mention the settings file.
    for (const HeadlessEvent& box : boxes) {
      EXPECT_EQ(box.text.find("scanner.ini"), std::string::npos) << box.text;
    }
  }
}

// SiblingRunning and ChecksPassed both show one box, so the count alone cannot tell them apart:
// the first is the sibling's message with status 0, the second names the setting and ends with 2.
INSTANTIATE_TEST_SUITE_P(Endings, SettingOrderTest,
                         ::testing::Values(SettingOrderCase{"SecondCopy", kOwn, true, 0, false, 0},
                                           SettingOrderCase{"TermsDeclined", nullptr, false, 0, false, 0},
                                           SettingOrderCase{"SiblingRunning", kAssistant, true, 1, false, 0},
                                           SettingOrderCase{"ChecksPassed", nullptr, true, 1, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without /ErrLog every log module in use is -1 and no log appears; with it
// the tool's instance handle names the log.
class LogModuleTest : public AppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LogModuleTest, FollowsErrLog) {
  // The switch is given as "/errlog" below and as "/ErrLog" in other tests, so this also covers
  // that its letter case does not matter.
  const bool errLog = GetParam();
  platform::HMODULE transport = 0;
  platform::HMODULE device = 0;
  Agree();
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    // Both handles are read while the dialog is up, because the device module's is back at 0 once
    // RunTool returns.
    transport = TqCommIo_LogModule();
    device = TqDv_LogModule();
    d.Key(DialogKey::Escape);
  });

  // No scanner: the dialog writes its open line when it may.
  RunTool(errLog ? std::vector<std::string>{"/errlog"} : std::vector<std::string>{});

  const platform::HMODULE expected = errLog ? platform::InstanceHandle() : platform::kNoModule;
  EXPECT_EQ(transport, expected);
  EXPECT_EQ(device, expected);
  EXPECT_EQ(TqDv_LogModule(), 0); // reset once the dialog has ended
  if (errLog) {
    EXPECT_THAT(LogTexts(), ElementsAre("OnInitDialog - TqDv_OpenSingle:0x20210002"));
  } else {
    EXPECT_EQ(ReadFile(logPath()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Switch, LogModuleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ErrLog" : "None");
                         });

} // namespace
} // namespace tq::test
