/*
 * Runs the built updater as a child process and checks what a user or a calling script can
 * observe: exit status, both output streams, the commands the simulator logged, and the error log
 * and history on disk. Most tests set up a scanner state, run the updater with some options and
 * compare exact lines, in the JSON form or the text form. Exit status 0 stands for an update done
 * or not needed, 1 for a run that failed or was cancelled, and 2 for one refused before the main
 * dialog. Table-driven suites cover early ends, option parsing and the closing line. Standard
 * input is not set up by the fixture, and the tests expect the updater to find no terminal to ask
 * on.
 */
#include "platform/named_mutex.h"
#include "tests/console/cli_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace cli_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(CliProcess, GoodUpdateStreamsTheWholeRunAndExitsZero) {
  StartSimulator();
  const CliRun run = RunCli({"--accept-terms", "--yes", "--json"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  // The simulated scanner's path is its socket's.
  std::string scanner = R"({"event":"scanner","path":")";
  // The socket path differs from run to run, so it is taken from the output. The first scanner
  // line is cut before ,"vendor" and what is left replaces the bare prefix. With no scanner line
  // the prefix stays, and the check on the vendor ID below fails.
  for (const std::string& line : run.lines) {
    if (line.rfind(scanner, 0) == 0) {
      scanner = line.substr(0, line.find(R"(,"vendor")"));
      break;
    }
  }
  EXPECT_NE(scanner.find(R"(usb#vid_)" TQ_USB_VENDOR_ID R"(&pid_3005#sim")"), std::string::npos) << scanner;
  // These members are the same before and after the update. Only the versions, the sums and the
  // moment differ, so the one string serves both expected scanner lines.
  scanner +=
      R"(,"vendor":")" TQ_USB_VENDOR_ID R"(","product":"3005","model":"RV-38T/LM","serial":"SIM000001",)";
  // Two firmwares give five steps: download and restart for the first (1, 2), the same for the
  // second (3, 4), then one read-back (5). The start button must be enabled and then disabled
  // ahead of the confirmation, and the success text comes after the exit button is enabled.
  ExpectInOrder(
      run,
      {
          R"({"event":"text","control":0,"name":"title","text":")" + std::string(kCaption) + "\"}",
          scanner +
              R"("fw1-version":"V15 ","fw1-sum":"D1A2","fw2-version":"V12 ","fw2-sum":"A0B1","moment":"before"})",
          R"({"event":"text","control":1006,"name":"fw1-current","text":"V15 "})",
          StatusLine("「アップデート開始」ボタンでアップデートを開始できます。"),
          R"({"event":"enable","control":1001,"name":"start","enabled":true})",
          R"({"event":"enable","control":1001,"name":"start","enabled":false})",
          kConfirmation + "ok\"}",
          R"({"event":"phase","kind":"download","firmware":1,"step":1,"steps":5})",
          StatusLine("ファームウェア１をダウンロード中"),
          R"({"event":"phase","kind":"restart","firmware":1,"step":2,"steps":5})",
          StatusLine("スキャナの再起動中（ファームウェア１）"),
          R"({"event":"phase","kind":"download","firmware":2,"step":3,"steps":5})",
          StatusLine("ファームウェア２をダウンロード中"),
          R"({"event":"phase","kind":"restart","firmware":2,"step":4,"steps":5})",
          StatusLine("スキャナの再起動中（ファームウェア２）"),
          R"({"event":"phase","kind":"read-back","step":5,"steps":5})",
          scanner +
              R"("fw1-version":"V16 ","fw1-sum":"E397","fw2-version":"V13 ","fw2-sum":"B073","moment":"after"})",
          R"({"event":"text","control":1015,"name":"current-group","text":"アップデート前のバージョン"})",
          R"({"event":"text","control":1024,"name":"fw1-new","text":"V16 "})",
          R"({"event":"text","control":1027,"name":"fw2-new","text":"V13 "})",
          R"({"event":"enable","control":1004,"name":"exit","enabled":true})",
          StatusLine(kSuccess),
      });
  // back() on an empty vector is undefined, so the test stops here if nothing was printed.
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), ResultLine("updated", 0)) << Dump(run);

  // Every line is one event; the bar stays in range, gets to the end and
  // names the phase last told; five phases, two scanners.
  bool full = false;
  std::string phase; // its members as a progress event names them
  int phases = 0;
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.rfind(R"({"event":")", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
    const std::string kind = R"({"event":"phase","kind":)";
    if (line.rfind(kind, 0) == 0) {
      ++phases;
      // Cuts the phase's members out of its line. From
      // "kind":"download","firmware":1,"step":1,"steps":5 it keeps
      // "download","firmware":1,"step":1 and wraps that as
      // ,"phase":"download","firmware":1,"step":1}, which is how a progress event must end.
      // Searching for ,"steps" with its closing quote does not stop at ,"step".
      phase = R"(,"phase":)" + line.substr(kind.size(), line.find(R"(,"steps")") - kind.size()) + "}";
    }
    const std::string progress = R"({"event":"progress","control":1002,"name":"progress","value":)";
    if (line.rfind(progress, 0) == 0) {
      // stoi stops at the first character that is no digit, so the members after the value do no
      // harm.
      const int value = std::stoi(line.substr(progress.size()));
      EXPECT_GE(value, 0);
      EXPECT_LE(value, 100);
      full = full || value == 100;
      // The line is rebuilt from its parts, so an extra member or a stale phase fails. So does a
      // progress event ahead of the first phase, because phase is then still empty and lacks even
      // the closing brace.
      EXPECT_EQ(line, progress + std::to_string(value) + phase);
    }
  }
  EXPECT_TRUE(full);
  EXPECT_EQ(phases, 5);
  // One scanner event from before the update and one from the read-back.
  EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                          [](const std::string& l) { return l.rfind(R"({"event":"scanner",)", 0) == 0; }),
            2);
  EXPECT_NE(Commands().find("DD"), std::string::npos);
}

TEST_F(CliProcess, NothingToUpdateExitsZeroWithoutStarting) {
  // These are the versions and sums that a good update ends with, so the updater finds nothing
  // newer to send. The trailing space in "V16 " belongs to the version.
  StartSimulator({"--fw1-version=V16 ", "--fw1-sum=E397", "--fw2-version=V13 ", "--fw2-sum=B073"});
  const CliRun run = RunCli({"--accept-terms", "--yes", "--json"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2],
            StatusLine("アップデートの必要はありません。「終了」ボタンでアップデートツールを終了します。"));
  EXPECT_EQ(run.lines.back(), ResultLine("nothing-to-do", 0));
  // The start button must not even be offered, and with no start there is no confirmation box
  // either.
  EXPECT_FALSE(Has(run, R"({"event":"enable","control":1001,"name":"start","enabled":true})")) << Dump(run);
  EXPECT_FALSE(HasEvent(run, "message"));
  EXPECT_EQ(Commands().find("PD"), std::string::npos);
}

TEST_F(CliProcess, NoScannerShowsTheBoxThenTheStatusAndExitsOne) {
  // No simulator is started here, so opening the scanner fails.
  const CliRun run = RunCli({"--accept-terms", "--yes", "--json"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  ASSERT_GE(run.lines.size(), 3u);
  EXPECT_EQ(
      run.lines[run.lines.size() - 3],
      R"({"event":"message","icon":"error","buttons":"ok","text":"スキャナが接続されていません。\n)"
      R"(スキャナの電源がONであることと、ＵＳＢケーブルが接続されていることを確認してください。","answer":"ok"})")
      << Dump(run);
  EXPECT_EQ(
      run.lines[run.lines.size() - 2],
      StatusLine("スキャナが接続されていません。正しく接続し、アップデートツールを再起動してください。"));
  // 539033602 is 0x20210002 in decimal. JSON gives the status as a number, while the text form
  // prints the same code in hexadecimal.
  EXPECT_EQ(run.lines.back(), ResultLine("no-scanner", 1, R"(,"status":539033602)"));
}

TEST_F(CliProcess, RefusedConfirmationWithoutTerminalSendsNothingAndExitsOne) {
  StartSimulator();
  // Without --yes and without a terminal nobody can answer, so the box takes its cancel answer.
  // Both buttons are then enabled again, but the run must end rather than start a second time.
  const CliRun run = RunCli({"--accept-terms", "--json"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  ExpectInOrder(run, {
                         kConfirmation + "cancel\"}",
                         R"({"event":"enable","control":1001,"name":"start","enabled":true})",
                         R"({"event":"enable","control":1004,"name":"exit","enabled":true})",
                     });
  EXPECT_EQ(run.lines.back(), ResultLine("cancelled", 1));
  EXPECT_FALSE(Has(run, StatusLine(kSuccess)));
  EXPECT_NE(Commands().find("MN"), std::string::npos); // the scanner was read...
  EXPECT_EQ(Commands().find("PD"), std::string::npos); // ...but nothing was sent
}

struct EarlyEndCase {
  const char* name;
  const char* heldMutex; // nullptr: none
  bool acceptTerms;
  // The whole of standard output, not just its beginning.
  std::vector<std::string> lines;
  const char* err; // standard error holds it ("" anything)
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const EarlyEndCase& c, std::ostream* os) {
  *os << c.name;
}

class CliEarlyEnd : public CliProcess, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(CliEarlyEnd, EndsBeforeTheMainDialogWithExitTwo) {
  const EarlyEndCase& c = GetParam();
  StartSimulator();
  // Declared outside the if so that the mutex is still held while the updater runs. A case without
  // a name leaves it empty.
  platform::NamedMutex held;
  if (c.heldMutex != nullptr) {
    held = platform::NamedMutex::Create(c.heldMutex);
    ASSERT_TRUE(held.valid());
  }
  // --yes is given in every case, so the declined terms also show that --yes answers the
  // confirmation and not the licence.
  std::vector<std::string> options{"--yes", "--json"};
  if (c.acceptTerms) {
    options.push_back("--accept-terms");
  }
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.status, 2) << Dump(run);
  EXPECT_EQ(run.lines, c.lines) << Dump(run);
  // find("") gives 0, so a case with an empty err accepts whatever was written.
  EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  EXPECT_EQ(Commands(), ""); // the scanner was never opened
}

// The two mutex cases differ in what is printed: a second copy gives just its result, while a
// running sibling shows a message box first. The last case holds no mutex and stops at the terms.
// The lambda turns the name into part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliEarlyEnd,
    ::testing::Values(
        EarlyEndCase{"second_copy",
                     "VistoriaLX-PD7 Download tool",
                     true,
                     {ResultLine("already-running", 2)},
                     "結果: アップデートツールはすでに実行中です（終了ステータス 2）。\n"},
        EarlyEndCase{"sibling_running",
                     "VistoriaLX-PD7 Assistant",
                     true,
                     {R"({"event":"message","icon":"information","buttons":"ok","text":")"
                      R"(常駐のVistoria W Assistantを終了してから、\n)"
                      R"(Vistoria W ファームウェア アップデートツールを実行してください。","answer":"ok"})",
                      ResultLine("sibling-running", 2)},
                     ""},
        EarlyEndCase{
            "terms_declined_without_terminal", nullptr, false, {ResultLine("terms-declined", 2)}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliProcess, TermsWithoutTerminalAreShownOnStandardErrorBesideJson) {
  StartSimulator();
  const CliRun run = RunCli({"--json"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("同意しない"), std::string::npos) << run.err;
  // Makes sure there are line ends at all, as otherwise the next check would pass on a text of one
  // line.
  EXPECT_NE(run.err.find('\n'), std::string::npos);
  EXPECT_EQ(run.err.find('\r'), std::string::npos); // line ends made the terminal's
}

TEST_F(CliProcess, TextFormShowsStatusBoxesProgressAndTheVersionTable) {
  StartSimulator();
  const CliRun run = RunCli({"--accept-terms", "--yes", "/sum"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  // The version table, the box and the phases are matched as whole lines, with padding that counts
  // a wide character as two columns. Only the order is checked here, so other lines, such as
  // further percentages, may come between.
  ExpectInOrder(run, {
                         "== " + std::string(kCaption) + " ==",
                         "アップデートを開始できます。確認に OK と答えると始まります。",
                         "                    現在のバージョン  アップデートするバージョン",
                         "ファームウェア１：  V15  D1A2         V16  E397",
                         "ファームウェア２：  V12  A0B1         V13  B073",
                         "+- 警告 -----------------------------------------------------------------------+",
                         "| スキャナとパソコンをUSBケーブルで直接接続し、                                |",
                         "-> OK（--yes）",
                         "[1/5] ファームウェア１をダウンロード中",
                         "100%",
                         "[2/5] スキャナの再起動中（ファームウェア１）",
                         "[3/5] ファームウェア２をダウンロード中",
                         "[4/5] スキャナの再起動中（ファームウェア２）",
                         "[5/5] アップデート後のバージョンを確認中",
                         "アップデートは正常に終了しました。",
                     });
  // No text speaks of a button the terminal does not have.
  for (const std::string& line : run.lines) {
    // The dialog's own texts tell the user to press a button, so the text form has to reword them.
    EXPECT_EQ(line.find("ボタン"), std::string::npos) << line;
  }
  // Standard output is no terminal: one percentage a line, never a bar, at
  // most one a tenth in each phase.
  int percentages = 0;
  for (const std::string& line : run.lines) {
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    // A phase heading such as "[1/5] …" starts with a bracket and resets the count. Ten lines, for
    // example 10% to 100% in steps of ten, are still allowed, and an eleventh in the same phase
    // fails.
    if (line.rfind('[', 0) == 0) {
      percentages = 0; // a phase begins
    } else if (!line.empty() && line.back() == '%') {
      EXPECT_LE(++percentages, 10) << Dump(run);
    }
  }
  ASSERT_GE(run.lines.size(), 4u);
  // The end of the output is compared exactly: a heading, one row for each firmware and the
  // result. The size check above keeps end() - 4 inside the vector.
  const std::vector<std::string> table(run.lines.end() - 4, run.lines.end());
  EXPECT_EQ(table, (std::vector<std::string>{
                       "                    アップデート前のバージョン  アップデート後のバージョン",
                       "ファームウェア１：  V15  D1A2                   V16  E397",
                       "ファームウェア２：  V12  A0B1                   V13  B073",
                       "結果: アップデートが完了しました（終了ステータス 0）。",
                   }));
}

// Puts the simulator in the state an update would leave it in. Each entry must fit in 20
// characters with its terminator; the longest, "--fw1-version=V16 ", needs 19.
constexpr char kCurrent[][20] = {"--fw1-version=V16 ", "--fw1-sum=E397", "--fw2-version=V13 ",
                                 "--fw2-sum=B073"};

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // May be empty, and then standard output is not checked by this field.
  std::vector<std::string> outStart; // the first lines of standard output
  const char* err;                   // standard error starts with it
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

class CliOptions : public CliProcess, public ::testing::WithParamInterface<OptionCase> {};

// GNU-style options are the program's; /Switch arguments and other words are
// the tool's, which ignores those it does not know.
TEST_P(CliOptions, AreAnsweredOrRefusedBeforeAnythingRuns) {
  const OptionCase& c = GetParam();
  // The scanner is already up to date, so the cases that do run end with status 0 even where --yes
  // is missing.
  StartSimulator({kCurrent[0], kCurrent[1], kCurrent[2], kCurrent[3]});
  const CliRun run = RunCli(c.args);
  EXPECT_EQ(run.status, c.status) << Dump(run);
  // Must come before the comparison below, which would otherwise step past the end when fewer
  // lines were printed than expected.
  ASSERT_GE(run.lines.size(), c.outStart.size()) << Dump(run);
  EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + c.outStart.size()), c.outStart)
      << Dump(run);
  EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  // Only a run opens the scanner.
  EXPECT_EQ(Commands().empty(), c.status != 0 || run.lines.front().rfind("{", 0) != 0) << Commands();
}

const char kUsageLine[] =
    "使い方: rv38-update-cli [--accept-terms] [--yes] [--json] [--vendor-id=HEX4] [--device=PATH|SERIAL]";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOptions,
    ::testing::Values(
        OptionCase{"version",
                   {"--version"},
                   0,
                   {"rv38-update-cli " TQ_TEST_VERSION, "ファームウェア１: V16（サム E397）",
                    "ファームウェア２: V13（サム B073）",
                    "USB ベンダー ID: " TQ_USB_VENDOR_ID "（ビルド時の既定値）"},
                   ""},
        OptionCase{"short_version", {"-V", "/Sum"}, 0, {"rv38-update-cli " TQ_TEST_VERSION}, ""},
        OptionCase{"help", {"--help", "--yes"}, 0, {kUsageLine}, ""},
        OptionCase{"short_help", {"-h"}, 0, {kUsageLine}, ""},
        OptionCase{"unknown_long_option",
                   {"--bogus", "--help"},
                   2,
                   {},
                   "rv38-update-cli: 不明なオプション '--bogus'\n使い方: "},
        OptionCase{
            "unknown_short_option", {"-x"}, 2, {}, "rv38-update-cli: 不正なオプション -- 'x'\n使い方: "},
        // The argument quoted as given, but no escape or override of it acts.
        OptionCase{"option_with_escapes",
                   {"--bo\x1b]0;x\x07gus\u202Ecod.exe"},
                   2,
                   {},
                   "rv38-update-cli: 不明なオプション '--bo?]0;x?gus?cod.exe'\n使い方: "},
        OptionCase{"value_for_a_flag",
                   {"--yes=no"},
                   2,
                   {},
                   "rv38-update-cli: オプション '--yes' は引数を取りません"},
        OptionCase{"refused_with_json_gives_a_result",
                   {"--json", "--bogus"},
                   2,
                   {R"({"event":"result","reason":"usage","exit":2})"},
                   "rv38-update-cli: 不明なオプション"},
        OptionCase{
            "prefix_and_unknown_switches_run",
            {"--acc", "--yes", "--json", "/Bogus", "word", "-"},
            0,
            {R"({"event":"text","control":0,"name":"title","text":"Vistoria W ファームウェア アップデートツール"})"},
            ""},
        OptionCase{
            "after_double_dash_all_is_the_tools",
            {"--accept-terms", "--json", "--", "--bogus"},
            0,
            {R"({"event":"text","control":0,"name":"title","text":"Vistoria W ファームウェア アップデートツール"})"},
            ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The text form tells every ending in its last line.
struct EndingCase {
  const char* name;
  bool simulator;
  bool current; // the simulated scanner already has the carried firmware
  std::vector<std::string> args;
  int status;
  // Compared with the whole last line, so nothing may be printed after it.
  const char* last;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class CliEnding : public CliProcess, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(CliEnding, IsTheLastLine) {
  const EndingCase& c = GetParam();
  if (c.simulator) {
    // current has no effect when simulator is false, since no scanner is started then.
    if (c.current) {
      StartSimulator({kCurrent[0], kCurrent[1], kCurrent[2], kCurrent[3]});
    } else {
      StartSimulator();
    }
  }
  const CliRun run = RunCli(c.args);
  EXPECT_EQ(run.status, c.status) << Dump(run);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), c.last) << Dump(run);
}

// None of these cases passes --yes. "nothing_to_do" and "cancelled" use the same arguments and
// differ only in the simulated firmware: a current scanner raises no question, an older one raises
// a question that cannot be answered here. "terms_declined" leaves out --accept-terms and stops
// earlier, with status 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliEnding,
    ::testing::Values(
        EndingCase{"nothing_to_do",
                   true,
                   true,
                   {"--accept-terms"},
                   0,
                   "結果: アップデートの必要はありません（終了ステータス 0）。"},
        EndingCase{"cancelled",
                   true,
                   false,
                   {"--accept-terms"},
                   1,
                   "結果: キャンセルしました。スキャナには何も送っていません（終了ステータス 1）。"},
        EndingCase{"no_scanner",
                   false,
                   false,
                   {"--accept-terms"},
                   1,
                   "結果: スキャナが見つかりませんでした（状態 0x20210002、終了ステータス 1）。"},
        EndingCase{"terms_declined",
                   true,
                   false,
                   {},
                   2,
                   "結果: 使用許諾に同意しなかったため終了しました（終了ステータス 2）。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliProcess, FailedRunUnderErrLogTellsWhereTheLogIs) {
  // A copy of the program of its own: the log lies beside the executable.
  const fs::path program = dir_ / "bin/rv38-update-cli";
  // The bin folder has to exist first, as copy_file creates no directories.
  fs::create_directories(program.parent_path());
  fs::copy_file(Bin("rv38-update-cli"), program);
  const std::string log = dir_ / "bin/rv38-update-cli.log";

  // No simulator runs in this test, so each run fails to find a scanner and has something to log.
  CliRun run = RunProgram(program, {"--accept-terms", "/ErrLog"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(),
            "結果: スキャナが見つかりませんでした（状態 0x20210002、終了ステータス 1）。エラーログ: " + log);
  EXPECT_NE(tq::test::ReadFile(log).find("OnInitDialog - TqDv_OpenSingle:0x20210002"), std::string::npos);

  // The switch is spelled in lower case here and has to work all the same. JSON carries the path
  // in a "log" member after the status instead of in the sentence.
  run = RunProgram(program, {"--accept-terms", "--json", "/errlog"});
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), ResultLine("no-scanner", 1, R"(,"status":539033602,"log":")" + log + "\""));

  // Without /ErrLog, or with the log switched off, no log is named.
  run = RunProgram(program, {"--accept-terms"});
  EXPECT_EQ(run.lines.back().find("エラーログ"), std::string::npos) << run.lines.back();
  // The settings file lies beside the copied program and stays there for later runs, so the cases
  // that need a log have to come before it.
  tq::test::WriteFile(dir_ / "bin/rv38-update-cli.ini", "[ErrorLog]\nEnable=0\n");
  run = RunProgram(program, {"--accept-terms", "/ErrLog"});
  EXPECT_EQ(run.lines.back().find("エラーログ"), std::string::npos) << run.lines.back();
}

// A settings file's value reaches the terminal inert; the JSON message keeps
// it, escaped.
TEST_F(CliProcess, ASettingWithEscapesIsRefusedWithoutThemActing) {
  fs::create_directories(configHome() + "/rv38-update");
  tq::test::WriteFile(configHome() + "/rv38-update/scanner.ini", "[Usb]\nVendorId=\x1b[31m12\u202E34\n");
  const CliRun run = RunCli({"--accept-terms", "--json"});
  EXPECT_EQ(run.status, 2) << Dump(run);
  // In the terminal's copy the escape character and the direction override have each become a '?'.
  // The characters around them are kept, so the user can still recognise the value.
  EXPECT_NE(run.err.find("VendorId '?[31m12?34' は使えません"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\u202E"), std::string::npos) << run.err;
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_NE(run.lines.back().find(R"(VendorId '\u001b[31m12\u202e34' は使えません)"), std::string::npos)
      << run.lines.back();

  // --version and --help answer all the same, naming the setting inert.
  for (const char* option : {"--version", "--help"}) {
    SCOPED_TRACE(option);
    const CliRun asked = RunCli({option});
    EXPECT_EQ(asked.status, 0) << Dump(asked);
    // Both streams are joined because the test does not care which of them names the setting, only
    // that neither carries the control characters.
    std::string all = asked.err;
    for (const std::string& line : asked.lines) {
      all += line + "\n";
    }
    EXPECT_NE(all.find("VendorId '?[31m12?34'"), std::string::npos) << all;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find("\u202E"), std::string::npos) << all;
  }
}

// The program is copied to a folder of its own, because it looks for its log beside the executable
// and that place has to be blocked.
TEST_F(CliProcess, AnErrorLogThatCannotBeWrittenIsToldOnceOnStandardErrorAndInTheResult) {
  const fs::path program = dir_ / "bin/rv38-update-cli";
  fs::create_directories(program.parent_path());
  fs::copy_file(Bin("rv38-update-cli"), program);
  // A folder in the log's place takes no line, whoever runs this.
  const std::string log = dir_ / "bin/rv38-update-cli.log";
  fs::create_directories(log);
  const std::string told = "rv38-update-cli: エラーログを書けません: " + log + ": not a regular file\n";
  // Counts how often part occurs in text, moving on by one character after each match. part must
  // not be empty.
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++n;
    }
    return n;
  };

  CliRun run = RunProgram(program, {"--accept-terms", "--json", "/ErrLog"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  // Exactly one, so the failure is not repeated for each line that could not be logged.
  EXPECT_EQ(count(run.err, told), 1u) << run.err;
  ASSERT_FALSE(run.lines.empty());
  // "log-error" stands where "log" would be, so a caller is not sent to a log that does not exist.
  EXPECT_EQ(
      run.lines.back(),
      ResultLine("no-scanner", 1, R"(,"status":539033602,"log-error":")" + log + ": not a regular file\""));

  run = RunProgram(program, {"--accept-terms", "/ErrLog"});
  EXPECT_EQ(count(run.err, told), 1u) << run.err;
  // The text form's result keeps its usual wording and names no log, since standard error has
  // already told of the failure.
  EXPECT_EQ(run.lines.back(), "結果: スキャナが見つかりませんでした（状態 0x20210002、終了ステータス 1）。");

  // Without /ErrLog nothing is said.
  run = RunProgram(program, {"--accept-terms", "--json"});
  EXPECT_EQ(run.err.find("error log"), std::string::npos) << run.err;
}

// The history for a person: newest first, the scanner, its versions before
// and after; with nothing yet, a line that says so.
TEST_F(CliProcess, HistoryTellsWhichScannerGotWhichFirmware) {
  // Asked before any run, so there is no record yet. That is a valid answer and not an error.
  CliRun run = RunCli({"--history"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  EXPECT_EQ(run.lines, std::vector<std::string>{"アップデートの記録はありません。"}) << Dump(run);

  StartSimulator();
  // The order matters. The first run updates the simulator, which keeps running, so the second
  // finds the new firmware already there. Both leave an entry.
  ASSERT_EQ(RunCli({"--accept-terms", "--yes"}).status, 0);
  ASSERT_EQ(RunCli({"--accept-terms"}).status, 0); // nothing to do now

  run = RunCli({"--history"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  // Two entries of four lines with an empty line between them: 0 to 3 for the later run, 4 empty,
  // 5 to 8 for the update.
  ASSERT_EQ(run.lines.size(), 9u) << Dump(run);
  // A success is told without a status code.
  EXPECT_TRUE(run.lines[0].ends_with("  rv38-update-cli  アップデートの必要はありません")) << Dump(run);
  // Nothing was changed in the later run, so the version stands alone. The update's entry further
  // down has an arrow between old and new.
  EXPECT_EQ(run.lines[2], "    ファームウェア１: V16 （サム E397）");
  EXPECT_EQ(run.lines[4], "");
  EXPECT_TRUE(run.lines[5].ends_with("  rv38-update-cli  アップデートが完了しました")) << Dump(run);
  EXPECT_NE(run.lines[6].find("    スキャナ: RV-38T/LM  シリアル番号 SIM000001  "), std::string::npos);
  EXPECT_EQ(run.lines[7], "    ファームウェア１: V15 （サム D1A2） → V16 （サム E397）");
  // A date, the start, then when the writing ended: "2024-05-06 07:08:09 - 2024-05-06 07:08:15".
  EXPECT_EQ(run.lines[5].find(" - "), 19u) << run.lines[5];
}

TEST_F(CliProcess, HistoryOfAFailedWriteGivesItsStatusCode) {
  // The fault makes the update fail, so the history gets an entry with a status code to show.
  StartSimulator({"--fault=nak:2@line:3"});
  ASSERT_EQ(RunCli({"--accept-terms", "--yes"}).status, 1);

  const CliRun run = RunCli({"--history"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  ASSERT_FALSE(run.lines.empty()) << Dump(run);
  EXPECT_TRUE(run.lines[0].ends_with("（状態 0x20312102）")) << Dump(run);
}

TEST_F(CliProcess, HistoryThatIsNotARegularFileIsRefused) {
  // Creates a directory under the history file's own name, so the path exists but cannot be read
  // as a file.
  fs::create_directories(stateHome() + "/rv38-update/history.jsonl");
  CliRun run = RunCli({"--history"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  EXPECT_NE(run.err.find("history.jsonl を読めません: 通常のファイルではありません"), std::string::npos)
      << Dump(run);
  run = RunCli({"--history", "--json"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  // With --json the result has to be the only line on standard output.
  EXPECT_EQ(run.lines, std::vector<std::string>{ResultLine("failed", 1)}) << Dump(run);
}

} // namespace
