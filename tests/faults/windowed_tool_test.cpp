// The windowed tool as a person runs it, on a private X server with a window
// manager (Xvfb and openbox) and driven by the keyboard (xdotool), against
// rv38-sim and a login manager of our own: once a run has failed, the box
// that says so holds neither the machine awake nor the signals; a signal held
// during the write ends the tool once the run's real end is in the history.
#include "tests/support/child_process.h"
#include "tests/support/ci.h"
#include "tests/support/mock_logind.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A private X server (Xvfb picks a free display) with openbox, and the
// keyboard through xdotool. Stopped by its destructor.
class XSession {
public:
  explicit XSession(std::string folder) : folder_(std::move(folder)) {}

  bool Start() {
    ReadyPipe ready;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(ready.writeFd()), "-screen",
                                 "0", "1024x768x24", "-nolisten", "tcp"},
        ChildSetup{.out = folder_ + "/xvfb.log", .err = folder_ + "/xvfb.log", .keepFd = ready.writeFd()});
    ready.CloseWriteEnd();
    const std::optional<std::string> number = ready.ReadLine(60s);
    if (!server_->started() || !number || number->empty()) {
      return false;
    }
    display_ = ":" + *number;
    manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox"},
        ChildSetup{.out = folder_ + "/openbox.log", .err = folder_ + "/openbox.log", .env = Env()});
    // Set late in openbox's start: a window mapped before then gets no focus.
    return WaitUntil([&] {
      return Run({"/usr/bin/xprop", "-root", "_OB_THEME"}).find('"') != std::string::npos;
    });
  }

  std::vector<std::pair<std::string, std::string>> Env() const { return {{"DISPLAY", display_}}; }

  // The focused window, or empty.
  std::string ActiveWindow() const { return Trimmed(Run({"/usr/bin/xdotool", "getactivewindow"})); }

  // Real-time wait until a window that is none of `old` has the focus.
  std::string WaitForNewWindow(std::initializer_list<std::string> old) const {
    std::string active;
    WaitUntil([&] {
      active = ActiveWindow();
      for (const std::string& o : old) {
        if (active == o) {
          return false;
        }
      }
      return !active.empty();
    });
    return active;
  }

  // Types ASCII text into the focused window.
  void Type(const std::string& text) const { Run({"/usr/bin/xdotool", "type", "--delay", "20", text}); }

  // The whole screen as a PNG (ImageMagick's import), for a person to look at.
  void Screenshot(const std::string& file) const { Run({"/usr/bin/import", "-window", "root", file}); }

  void Keys(std::initializer_list<std::string> keys) const {
    std::vector<std::string> args{"/usr/bin/xdotool", "key", "--delay", "100"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }

private:
  std::string Run(const std::vector<std::string>& args) const {
    const std::string out = folder_ + "/xtool.out";
    RunToEnd(args, ChildSetup{.out = out, .err = folder_ + "/xtool.err", .env = Env()}, 30s);
    return ReadFile(out);
  }

  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
      text.pop_back();
    }
    return text;
  }

  template <class Condition> static bool WaitUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  std::string folder_;
  std::string display_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> manager_;
};

// The dialog's seven inquiries, then PD0 and the lines of firmware 1.
constexpr std::size_t kInquiries = 7;
constexpr int kRefusedLine = 1500;

class WindowedToolTest : public RuntimeDirTest {
protected:
  // The X tools and the windowed tool are there (else the test is skipped,
  // program_ empty); a copy of the tool of its own, so that its error log
  // lands in the test's folder.
  void PrepareProgram() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool", "/usr/bin/xprop"}) {
      if (!Installed(tool)) {
        TQ_SKIP_UNLESS_CI(tool << " is missing");
      }
    }
    const std::string built = ProgramPath("rv38-update");
    if (!Installed(built.c_str())) {
      GTEST_SKIP() << "rv38-update is not built (a build without Qt)";
    }
    program_ = dir_ / "rv38-update";
    fs::copy_file(built, program_);
  }

  // As a person does: agrees to the terms, presses start and OK at the
  // confirmation. The windows that have been up, the confirmation last.
  static std::vector<std::string> ConfirmRun(const XSession& x, const SimProcess& scanner) {
    const std::string agreement = x.WaitForNewWindow({""});
    if (agreement.empty()) {
      return {};
    }
    x.Keys({"Tab", "Return"}); // to "同意する" and press it
    const std::string main = x.WaitForNewWindow({"", agreement});
    if (main.empty() || !scanner.WaitForCommands(kInquiries, 30s)) {
      return {};
    }
    x.Keys({"Return"}); // the focused start button
    const std::string confirm = x.WaitForNewWindow({"", main});
    if (confirm.empty()) {
      return {};
    }
    x.Keys({"shift+Tab", "Return"}); // from Cancel, the default, to OK
    return {agreement, main, confirm};
  }

  std::string program_;
};

TEST_F(WindowedToolTest, TheErrorBoxAfterAFailedRunHoldsNeitherTheMachineNorTheSignals) {
  PrepareProgram();
  if (program_.empty()) {
    return;
  }
  const std::string& program = program_;

  fs::create_directory(dir_ / "bus");
  MockLogind logind(dir_ / "bus");
  ASSERT_TRUE(logind.Start()) << logind.Output();
  // Firmware 1 is sent and refused by the scanner well into the image.
  const TargetVersion& t = TargetVersionTable[0];
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start({std::string("--fw2-version=") + t.firmware2Version,
                             std::string("--fw2-sum=") + t.firmware2Sum, "--line-delay-ms=1",
                             "--fault=error:J1@line:" + std::to_string(kRefusedLine)}));
  XSession x(dir_.path());
  ASSERT_TRUE(x.Start()) << ReadFile(dir_ / "xvfb.log");

  std::vector<std::pair<std::string, std::string>> env = x.Env();
  env.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", logind.address());
  env.emplace_back("QT_QPA_PLATFORM", "xcb");
  ChildProcess tool({program, "/ErrLog"},
                    ChildSetup{.out = dir_ / "tool.out", .err = dir_ / "tool.out", .env = env});
  ASSERT_TRUE(tool.started());

  const std::vector<std::string> windows = ConfirmRun(x, scanner);
  ASSERT_EQ(windows.size(), 3u) << ReadFile(dir_ / "tool.out");
  const std::string& main = windows[1];
  const std::string& confirm = windows[2];

  // Well into the download the login manager holds the lock.
  ASSERT_TRUE(scanner.WaitForCommands(kInquiries + 1 + 100, 60s)) << ReadFile(dir_ / "tool.out");
  const auto during = logind.Inhibitors();
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(during->size(), 1u);

  // The refused line ends the run; its error box waits for a person.
  ASSERT_TRUE(scanner.WaitForCommands(kInquiries + 1 + kRefusedLine, 60s));
  const std::string box = x.WaitForNewWindow({"", main, confirm});
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(logind.WaitUntilNoneHeld()) << "the box keeps the machine awake";
  EXPECT_TRUE(tool.running());
  EXPECT_EQ(x.ActiveWindow(), box);

  ASSERT_EQ(::kill(tool.pid(), SIGTERM), 0);
  EXPECT_EQ(tool.Wait(20s), 128 + SIGTERM) << "the box holds the signal";
  EXPECT_EQ(scanner.Commands().size(), kInquiries + 1 + kRefusedLine) << "nothing after the refused line";
}

class WindowedSignalTest : public WindowedToolTest, public ::testing::WithParamInterface<int> {};

// A logout (SIGHUP) or a request to end in the middle of the write: the write
// runs to its end, and the tool ends by the signal only once the history
// says how the run really ended.
TEST_P(WindowedSignalTest, ASignalHeldDuringTheWriteEndsTheToolAfterTheHistorySaysUpdated) {
  const int signal = GetParam();
  PrepareProgram();
  if (program_.empty()) {
    return;
  }
  const std::string& program = program_;
  // Only firmware 1 is sent, and the scanner restarts at once.
  const TargetVersion& t = TargetVersionTable[0];
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(
      scanner.Start({std::string("--fw2-version=") + t.firmware2Version,
                     std::string("--fw2-sum=") + t.firmware2Sum, "--line-delay-ms=1", "--restart-ms=300"}));
  XSession x(dir_.path());
  ASSERT_TRUE(x.Start()) << ReadFile(dir_ / "xvfb.log");
  std::vector<std::pair<std::string, std::string>> env = x.Env();
  env.emplace_back("QT_QPA_PLATFORM", "xcb");
  ChildProcess tool({program, "/ErrLog"},
                    ChildSetup{.out = dir_ / "tool.out", .err = dir_ / "tool.out", .env = env});
  ASSERT_TRUE(tool.started());
  ASSERT_EQ(ConfirmRun(x, scanner).size(), 3u) << ReadFile(dir_ / "tool.out");

  ASSERT_TRUE(scanner.WaitForCommands(kInquiries + 1 + 100, 60s)) << ReadFile(dir_ / "tool.out");
  ASSERT_EQ(::kill(tool.pid(), signal), 0);
  EXPECT_EQ(tool.Wait(60s), 128 + signal) << ReadFile(dir_ / "tool.out");

  // The download went to its end and the scanner was read back.
  const std::vector<std::string> commands = scanner.Commands();
  const auto dd = std::find_if(commands.begin(), commands.end(),
                               [](const std::string& c) { return c.find(" DD") != std::string::npos; });
  ASSERT_NE(dd, commands.end()) << "the download was cut short";
  EXPECT_GE(static_cast<std::size_t>(commands.end() - dd), 1 + kInquiries) << "no read-back";

  const std::string cli = ProgramPath("rv38-update-cli");
  ASSERT_EQ(
      RunToEnd({cli, "--history", "--json"}, {.out = dir_ / "history.out", .err = dir_ / "history.err"}, 30s),
      0)
      << ReadFile(dir_ / "history.err");
  const std::string history = ReadFile(dir_ / "history.out");
  EXPECT_NE(history.find(R"("outcome":"updated")"), std::string::npos) << history;
  EXPECT_EQ(history.find(R"("outcome":"interrupted")"), std::string::npos) << history;
}

// The window's menu, from the keyboard: "サポート用の情報を保存…", the file
// dialog with the default name, then the box that says where the bundle went.
TEST_F(WindowedToolTest, TheWindowsMenuSavesTheSupportBundleWhereThePersonChose) {
  PrepareProgram();
  if (program_.empty()) {
    return;
  }
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start({}));
  XSession x(dir_.path());
  ASSERT_TRUE(x.Start()) << ReadFile(dir_ / "xvfb.log");
  std::vector<std::pair<std::string, std::string>> env = x.Env();
  env.emplace_back("QT_QPA_PLATFORM", "xcb");
  ChildProcess tool({program_}, ChildSetup{.out = dir_ / "tool.out", .err = dir_ / "tool.out", .env = env});
  ASSERT_TRUE(tool.started());
  const std::string agreement = x.WaitForNewWindow({""});
  ASSERT_FALSE(agreement.empty());
  x.Keys({"Tab", "Return"});
  const std::string main = x.WaitForNewWindow({"", agreement});
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(scanner.WaitForCommands(kInquiries, 30s));

  const std::string shots = std::string(TQ_SCREENSHOT_DIR);
  fs::create_directories(shots);
  // The menu is a popup of the window: the focus stays with it.
  x.Keys({"shift+F10"});
  x.Keys({"Down"});
  x.Screenshot(shots + "/support-menu.png");
  x.Keys({"Return"});
  const std::string files = x.WaitForNewWindow({"", main});
  ASSERT_FALSE(files.empty()) << ReadFile(dir_ / "tool.out");
  x.Screenshot(shots + "/support-file-dialog.png");
  const std::string chosen = dir_ / "bundle.tar.gz";
  x.Keys({"ctrl+a"});
  x.Type(chosen);
  x.Keys({"Return"});
  const std::string box = x.WaitForNewWindow({"", main, files});
  ASSERT_FALSE(box.empty());
  x.Screenshot(shots + "/support-saved.png");
  ASSERT_TRUE(fs::is_regular_file(chosen));
  x.Keys({"Return"}); // the box's OK
  ASSERT_FALSE(x.WaitForNewWindow({"", box, files}).empty());
  x.Keys({"Escape"}); // the main dialog
  EXPECT_EQ(tool.Wait(30s), 0) << ReadFile(dir_ / "tool.out");

  const std::string out = dir_ / "extracted";
  fs::create_directories(out);
  ASSERT_EQ(RunToEnd({"/bin/tar", "-xzf", chosen, "-C", out}, {}, 30s), 0);
  std::string system;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (e.path().filename() == "system.txt") {
      system = ReadFile(e.path().string());
    }
  }
  EXPECT_NE(system.find("\nqt: 6."), std::string::npos) << system;
  EXPECT_NE(system.find("qt-platform: xcb\n"), std::string::npos) << system;
  // Nothing was sent to the scanner but the dialog's inquiries.
  EXPECT_EQ(scanner.Commands().size(), kInquiries);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowedSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGUSR1),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace tq::test
