/*
 * Drives the console front end in the test's own process, with sample dialogs and string streams
 * in place of the real updater, scanner and terminal. While a BackendScope is alive, the dialogs'
 * texts, boxes and buttons go to the backend, which prints them as JSON events or plain text and
 * supplies the answers from the options or the input stream. Once the dialogs have returned,
 * SessionEnding works out how the session ended and ReportEnding prints it; the exit status can be
 * read without that report. The tests compare the streams exactly and also check which stream a
 * text reached, since questions must stay out of redirected output.
 */
#include "framework/console/console_backend.h"
#include "tests/console/lines.h"
#include "tests/console/sample_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using console::ConsoleBackend;
using console::ConsoleOptions;

// Tells the backend which of the sample dialog's controls play which part: the start and exit
// buttons, the progress bar and the cells of the version table. A control that is missing from
// names still gives events, but with an empty "name", as control 1006 does in the first test. ID 0
// stands for the dialog's title.
console::MainRole SampleMain() {
  console::MainRole role;
  role.templateId = sample::kUpdateId;
  role.startId = sample::kStart;
  role.exitId = sample::kExit;
  role.layout.progressId = sample::kProgress;
  role.layout.table = {sample::kGroupBefore,
                       sample::kGroupAfter,
                       {{sample::kLabel1, sample::kVersionBefore, sample::kSumBefore, sample::kVersionAfter,
                         sample::kSumAfter}}};
  role.layout.names = {{0, "title"},
                       {sample::kStart, "start"},
                       {sample::kStatus, "status"},
                       {sample::kProgress, "progress"},
                       {sample::kExit, "exit"}};
  // Read from the dialog's own record of its initialisation, never from its texts.
  role.initEnding = [](const CDialog& dlg) {
    // The cast to a reference throws if the main dialog is some other type, so a wrong set-up
    // fails loudly.
    const auto& sampleDlg = dynamic_cast<const sample::UpdateDlg&>(dlg);
    // Matters for a dialog that offers no run. Any status other than 0 makes it a failure carrying
    // that code, while 0 means there was nothing to do.
    if (sampleDlg.initStatus != 0) {
      return console::Ending{console::Outcome::Failed, sampleDlg.initStatus};
    }
    return console::Ending{console::Outcome::NothingToDo};
  };
  return role;
}

// One front-end session on string streams.
struct Session {
  // The last value handed to ConsoleIo is false, so standard output counts as no terminal in these
  // sessions. Tests that need a pager or a separate stream for questions build their ConsoleIo
  // themselves.
  explicit Session(ConsoleOptions options, std::string input = "", bool inTerminal = false)
      : in(std::move(input)), backend(options, console::ConsoleIo{&out, &err, &in, inTerminal, false},
                                      {sample::kAgreementId, sample::kText}, SampleMain()) {}

  INT_PTR Run(CDialog& dialog) {
    // The backend is in charge only while this scope lives, so the dialog has to run inside it.
    BackendScope scope(backend);
    return dialog.DoModal();
  }

  // Reports the ending as the program does once start-up has returned.
  void Finish() { backend.ReportEnding(backend.SessionEnding()); }

  std::vector<std::string> OutLines() const { return tq::test::SplitLines(out.str()); }

  // The backend gets pointers to these three streams, so they are declared before it: they are
  // then built first and destroyed last.
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  ConsoleBackend backend;
};

// The parameters are in a different order from ConsoleOptions, which takes the terms first, then
// yes, then the JSON switch.
ConsoleOptions Json(bool yes = true, bool acceptTerms = true) {
  return ConsoleOptions{acceptTerms, yes, true};
}

// Ends inside the quotes of the answer, so a test appends ok"} or cancel"} to complete the line.
const std::string kBoxLine = R"({"event":"message","icon":"warning","buttons":"okcancel",)"
                             R"("text":"続けますか？\n電源を切らないでください。","answer":")";

TEST(ConsoleBackendJson, GoodRunGivesEveryEventInOrderAndExitsZero) {
  Session session(Json());
  sample::UpdateDlg dialog;
  EXPECT_EQ(session.Run(dialog), IDOK);

  // The whole stream is compared, so an extra event fails as well. The sums are set and then
  // hidden, which gives two "show" events. Each progress event repeats its phase's kind, firmware
  // and step but not the number of steps.
  const std::vector<std::string> expected = {
      R"({"event":"text","control":0,"name":"title","text":"サンプル ツール"})",
      R"({"event":"text","control":1006,"name":"","text":"V15 "})",
      R"({"event":"text","control":1008,"name":"","text":"D1A2"})",
      R"({"event":"text","control":1024,"name":"","text":"V16 "})",
      R"({"event":"text","control":1025,"name":"","text":"E397"})",
      R"({"event":"show","control":1008,"name":"","visible":false})",
      R"({"event":"show","control":1025,"name":"","visible":false})",
      R"({"event":"text","control":1003,"name":"status","text":"開始できます。"})",
      R"({"event":"enable","control":1001,"name":"start","enabled":false})",
      R"({"event":"enable","control":1004,"name":"exit","enabled":false})",
      kBoxLine + R"(ok"})",
      R"({"event":"phase","kind":"download","firmware":1,"step":1,"steps":2})",
      R"({"event":"text","control":1003,"name":"status","text":"送信中"})",
      R"({"event":"progress","control":1002,"name":"progress","value":50,"phase":"download","firmware":1,"step":1})",
      R"({"event":"progress","control":1002,"name":"progress","value":100,"phase":"download","firmware":1,"step":1})",
      R"({"event":"phase","kind":"read-back","step":2,"steps":2})",
      R"({"event":"scanner","path":"usb#vid_1a2b&pid_3005#1-2","vendor":"1a2b","product":"3005",)"
      R"("model":"RV-38T/LM","serial":"A01234567","fw1-version":"V16 ","fw1-sum":"E397",)"
      R"("fw2-version":"V13 ","fw2-sum":"B073","moment":"after"})",
      R"({"event":"enable","control":1004,"name":"exit","enabled":true})",
      R"({"event":"text","control":1003,"name":"status","text":"完了しました。"})",
      R"({"event":"result","reason":"updated","exit":0})",
  };
  // The result line is printed by this call and not by the dialog's end, so it has to come before
  // the output is compared.
  session.Finish();
  EXPECT_EQ(session.OutLines(), expected);
  EXPECT_EQ(dialog.starts, 1);
  EXPECT_EQ(session.backend.ExitStatus(), console::kExitDone);
  // With --yes nobody is asked, so standard error stays empty.
  EXPECT_EQ(session.err.str(), "");
}

struct ConfirmCase {
  const char* name;
  bool yes;
  bool inTerminal;
  // What the person types, one answer a line. Empty means the input ends at once.
  const char* input;
  const char* answer;
  int exitStatus;
  int prompts; // questions put on the terminal
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfirmationAnswer : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmationAnswer, DecidesTheBoxAndTheExitStatus) {
  const ConfirmCase& c = GetParam();
  // The terms count as accepted by default here, so a case varies just the answer to the
  // confirmation.
  Session session(Json(c.yes), c.input, c.inTerminal);
  sample::UpdateDlg dialog;
  session.Run(dialog);
  session.Finish();

  const std::vector<std::string> lines = session.OutLines();
  ASSERT_FALSE(lines.empty());
  // Looks for the complete box line, so the answer reported to the caller is checked and not
  // merely the effect it had.
  EXPECT_NE(std::find(lines.begin(), lines.end(), kBoxLine + c.answer + "\"}"), lines.end())
      << session.out.str();
  // A refused run still ends with its result, and the exit button (never a
  // second start) ends the dialog.
  EXPECT_EQ(lines.back(), c.exitStatus == 0 ? R"({"event":"result","reason":"updated","exit":0})"
                                            : R"({"event":"result","reason":"cancelled","exit":1})");
  // Holds for a refusal too. The start button is pressed once, the box is answered with cancel,
  // and the button is not pressed again although it is enabled.
  EXPECT_EQ(dialog.starts, 1);
  EXPECT_EQ(session.backend.ExitStatus(), c.exitStatus);

  // Prompts go to the person, never into the event stream.
  std::size_t prompts = 0;
  // Each match assigns its position to at, and the increment then moves past its first character,
  // so the same prompt is not found twice.
  for (std::size_t at = 0; (at = session.err.str().find("OK / キャンセル", at)) != std::string::npos; ++at) {
    ++prompts;
  }
  EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts));
}

// Without a terminal the typed "ok" is ignored and nothing is asked. Typed answers may be in
// Japanese, in full-width letters or surrounded by blanks. "maybe" is not understood, so a second
// prompt follows and takes "  Y " as yes, which makes two. An empty line takes the default,
// cancel, and so does the end of the input, each after one prompt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmationAnswer,
    ::testing::Values(ConfirmCase{"yes_option", true, false, "", "ok", 0, 0},
                      ConfirmCase{"yes_option_wins_over_terminal", true, true, "cancel\n", "ok", 0, 0},
                      ConfirmCase{"no_terminal_cancels", false, false, "ok\n", "cancel", 1, 0},
                      ConfirmCase{"typed_ok", false, true, "ok\n", "ok", 0, 1},
                      ConfirmCase{"typed_cancel_in_japanese", false, true, "キャンセル\n", "cancel", 1, 1},
                      ConfirmCase{"typed_ok_in_full_width", false, true, "　ＯＫ\n", "ok", 0, 1},
                      ConfirmCase{"typed_no_in_full_width", false, true, "ｎｏ\n", "cancel", 1, 1},
                      ConfirmCase{"enter_takes_the_default_cancel", false, true, "\n", "cancel", 1, 1},
                      ConfirmCase{"unknown_answer_asks_again", false, true, "maybe\n  Y \n", "ok", 0, 2},
                      ConfirmCase{"input_ends_cancels", false, true, "", "cancel", 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts with a comma and ends with the closing brace, so a result line that uses it must leave
// its own brace off.
const std::string kHint = R"(,"hint":"書き込みが途中で終わった可能性があります。)"
                          R"(スキャナの電源を入れ直し、すぐにアップデートをもう一度実行してください。"})";

struct OutcomeCase {
  const char* name;
  bool offerRun;
  // False when the worker ends without telling its result. The result field then has no say in the
  // outcome.
  bool reportResult;
  std::uint32_t result;
  std::uint32_t initStatus;
  const char* endStatus;
  std::string resultLine;
  int exitStatus;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, GivesTheExitStatus) {
  const OutcomeCase& c = GetParam();
  Session session(Json());
  sample::UpdateDlg dialog;
  // The dialog reads these settings while it runs, so they have to be in place before Run.
  dialog.offerRun = c.offerRun;
  dialog.reportResult = c.reportResult;
  dialog.result = c.result;
  dialog.initStatus = c.initStatus;
  dialog.endStatus = c.endStatus;
  EXPECT_EQ(session.Run(dialog), IDOK);
  session.Finish();

  const std::vector<std::string> lines = session.OutLines();
  // Exactly one line may carry a result, whatever the outcome.
  const auto results = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.find("\"result\"") != l.npos; });
  EXPECT_EQ(results, 1) << session.out.str();
  EXPECT_EQ(lines.back(), c.resultLine);
  // A dialog that offers no run must not have its start button pressed.
  EXPECT_EQ(dialog.starts, c.offerRun ? 1 : 0);
  EXPECT_EQ(session.backend.ExitStatus(), c.exitStatus);
}

// 0x20312101 appears as 540090625 and 0xFFFFFFFF as 4294967295, so the status is written without a
// sign. The hint to update again comes only with runs that were started and failed.
// "initialisation_failed" has a status but no hint, because no run was offered and nothing was
// being written. "success_with_failure_text" and "unreported_result_with_success_text" set the
// status line against the reported result, and the status line loses both times.
INSTANTIATE_TEST_SUITE_P(
    Cases, Outcome,
    // A run that failed once it began writing says what to do next.
    ::testing::Values(
        OutcomeCase{"failed_status", true, true, 0x20312101, 0, "失敗",
                    R"({"event":"result","reason":"failed","exit":1,"status":540090625)" + kHint, 1},
        OutcomeCase{"minus_one_as_unsigned", true, true, 0xFFFFFFFF, 0, "失敗",
                    R"({"event":"result","reason":"failed","exit":1,"status":4294967295)" + kHint, 1},
        // The outcome is never read back from the status line: a run whose
        // worker never reported its result failed, whatever the line says.
        OutcomeCase{"unreported_result_with_success_text", true, false, 0, 0, sample::kDone,
                    R"({"event":"result","reason":"failed","exit":1)" + kHint, 1},
        OutcomeCase{"unreported_failure", true, false, 0, 0, "失敗",
                    R"({"event":"result","reason":"failed","exit":1)" + kHint, 1},
        OutcomeCase{"success_with_failure_text", true, true, 0, 0, "失敗",
                    R"({"event":"result","reason":"updated","exit":0})", 0},
        OutcomeCase{"nothing_to_update", false, true, 0, 0, sample::kDone,
                    R"({"event":"result","reason":"nothing-to-do","exit":0})", 0},
        OutcomeCase{"initialisation_failed", false, true, 0, 0x20210002, sample::kDone,
                    R"({"event":"result","reason":"failed","exit":1,"status":539033602})", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleBackendJson, InitialisationFailureExitsOne) {
  Session session(Json());
  // A status line other than "nothing to update" after initialisation.
  struct FailingDlg : sample::UpdateDlg {
    BOOL OnInitDialog() override {
      // The base class goes first, so the box and the failure text come after its own events and
      // end up as the last ones before the result.
      sample::UpdateDlg::OnInitDialog();
      MessageBoxA(this, "接続されていません。\r\n確認してください。", sample::kTitle, MB_ICONERROR);
      SetDlgItemTextA(sample::kStatus, "接続されていません。");
      return FALSE;
    }
  } failing;
  // Without a start button to press the backend goes straight to the exit button, and initEnding
  // decides the outcome from initStatus.
  failing.offerRun = false;
  failing.initStatus = 0x20210002;
  session.Run(failing);
  session.Finish();
  const std::vector<std::string> lines = session.OutLines();
  // The checks below count back from the end, so there must be at least three lines.
  ASSERT_GE(lines.size(), 3u);
  // Message texts come with LF line ends.
  EXPECT_EQ(lines[lines.size() - 3], R"({"event":"message","icon":"error","buttons":"ok",)"
                                     R"("text":"接続されていません。\n確認してください。","answer":"ok"})");
  EXPECT_EQ(lines[lines.size() - 2],
            R"({"event":"text","control":1003,"name":"status","text":"接続されていません。"})");
  // No hint here, because the failure came before the start button could be pressed.
  EXPECT_EQ(lines.back(), R"({"event":"result","reason":"failed","exit":1,"status":539033602})");
  EXPECT_EQ(failing.starts, 0);
  EXPECT_EQ(session.backend.ExitStatus(), console::kExitFailed);
}

TEST(ConsoleBackendJson, BoxBeforeTheMainDialogIsReportedAndExitsTwo) {
  Session session(Json());
  {
    // No dialog runs in this scope. The box alone is shown, as when a check at start-up stops the
    // program.
    BackendScope scope(session.backend);
    EXPECT_EQ(MessageBoxA(nullptr, "常駐のAを終了してから、\nBを実行してください。", "B", MB_ICONINFORMATION),
              IDOK);
  }
  // Finish is not called, so the stream holds the box's event and no result.
  EXPECT_EQ(session.out.str(), R"({"event":"message","icon":"information","buttons":"ok",)"
                               R"("text":"常駐のAを終了してから、\nBを実行してください。","answer":"ok"})"
                               "\n");
  // The status counts as "not started" from the outset and stays so, because the main dialog was
  // never reached.
  EXPECT_EQ(session.backend.ExitStatus(), console::kExitNotStarted);
}

struct AgreementCase {
  const char* name;
  bool acceptTerms;
  bool json;
  bool inTerminal;
  const char* input;
  // What DoModal has to return: IDOK for agreement, IDCANCEL for refusal.
  INT_PTR result;
  bool termsShown;
};

void PrintTo(const AgreementCase& c, std::ostream* os) {
  *os << c.name;
}

class Agreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, AnswersTheTerms) {
  const AgreementCase& c = GetParam();
  // yes is set in every case, so the refusals show that it does not stand in for accepting the
  // terms.
  Session session(ConsoleOptions{c.acceptTerms, true, c.json}, c.input, c.inTerminal);
  sample::AgreementDlg dialog;
  EXPECT_EQ(session.Run(dialog), c.result);

  // The terms, with their line ends made the terminal's, go to the person:
  // standard error beside JSON, or (no terminal given) where a question goes
  // while output is no terminal; standard output in the text form nobody is
  // asked in.
  const std::string person = c.json || c.inTerminal ? session.err.str() : session.out.str();
  // The comparison gives true or false and is held against termsShown, so this also checks that
  // --accept-terms keeps the terms out of sight.
  EXPECT_EQ(person.find("第1条\n本ソフトウェアは…\n最後の行\n") != std::string::npos, c.termsShown) << person;
  if (c.json) {
    EXPECT_EQ(session.out.str(), ""); // the agreement is no part of the event stream
  }
  // Agreeing does not change the status, because it is the main dialog that counts as a start.
  EXPECT_EQ(session.backend.ExitStatus(), console::kExitNotStarted);
}

// With no terminal the typed "1" is not taken and the terms are declined, though they are still
// shown. On a terminal the number, its full-width form and the button's caption all work. An empty
// line and the end of the input both decline, so agreement needs an explicit answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, Agreement,
    ::testing::Values(
        AgreementCase{"accept_option_shows_nothing", true, true, false, "", IDOK, false},
        AgreementCase{"no_terminal_declines", false, true, false, "1\n", IDCANCEL, true},
        AgreementCase{"no_terminal_declines_text_form", false, false, false, "", IDCANCEL, true},
        AgreementCase{"typed_one_agrees", false, false, true, "1\n", IDOK, true},
        AgreementCase{"typed_caption_agrees", false, true, true, "同意する\n", IDOK, true},
        AgreementCase{"typed_two_declines", false, false, true, "2\n", IDCANCEL, true},
        AgreementCase{"typed_full_width_one_agrees", false, false, true, "１\n", IDOK, true},
        AgreementCase{"enter_takes_the_default_decline", false, false, true, "\n", IDCANCEL, true},
        AgreementCase{"input_ends_declines", false, false, true, "", IDCANCEL, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleBackendText, ShowsStatusBoxAnswerProgressAndTables) {
  Session session(ConsoleOptions{true, true, false});
  sample::UpdateDlg dialog;
  dialog.showSums = true;
  session.Run(dialog);
  session.Finish();
  // Widths are counted in columns, two for each wide character. The longest line of the box has 13
  // wide characters, which makes 26 columns, and a blank on either side gives the border its 28.
  // The table appears twice, when the update is offered and again when it is done.
  const std::string expected = "== サンプル ツール ==\n"
                               "開始できます。\n"
                               "                    前         後\n"
                               "ファームウェア１：  V15  D1A2  V16  E397\n"
                               "+- 警告 ---------------------+\n"
                               "| 続けますか？               |\n"
                               "| 電源を切らないでください。 |\n"
                               "+----------------------------+\n"
                               "-> OK（--yes）\n"
                               "[1/2] ファームウェア１をダウンロード中\n"
                               "50%\n"
                               "100%\n"
                               "[2/2] アップデート後のバージョンを確認中\n"
                               "完了しました。\n"
                               "                    前         後\n"
                               "ファームウェア１：  V15  D1A2  V16  E397\n"
                               "結果: アップデートが完了しました（終了ステータス 0）。\n";
  EXPECT_EQ(session.out.str(), expected);
  EXPECT_EQ(session.backend.ExitStatus(), console::kExitDone);
}

TEST(ConsoleBackendText, RefusedConfirmationWithoutTerminalHintsAtYesAndSaysCancelled) {
  // Terms accepted, no --yes, text form, and no terminal by default, so the confirmation cannot be
  // answered.
  Session session(ConsoleOptions{true, false, false});
  sample::UpdateDlg dialog;
  session.Run(dialog);
  session.Finish();
  const std::vector<std::string> lines = session.OutLines();
  // The printed answer also tells the user which option would have answered with OK.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "-> キャンセル（答える端末がありません。--yes で OK と答えます）"),
            lines.end())
      << session.out.str();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "結果: キャンセルしました。スキャナには何も送っていません（終了ステータス 1）。");
}

// Start-up ends before the main dialog: which check stopped it follows from
// what the dialogs saw, and each has its own reason and line.
struct StartEndCase {
  const char* name;
  // Shows the agreement dialog. Left false, the session ends before any dialog has run.
  bool runAgreement;
  bool acceptTerms;
  // Shows the message box that stands for a running sibling tool.
  bool siblingBox;
  const char* reason;
  const char* outLast; // the text form's last line on standard output ("" none)
  const char* errLine; // on standard error ("" none)
};

void PrintTo(const StartEndCase& c, std::ostream* os) {
  *os << c.name;
}

class StartEnd : public ::testing::TestWithParam<StartEndCase> {};

TEST_P(StartEnd, GivesReasonExitTwoAndALastLine) {
  const StartEndCase& c = GetParam();
  // Both forms must give the same reason and exit status, each from a fresh session, because the
  // backend remembers what it has shown.
  for (const bool json : {true, false}) {
    Session session(ConsoleOptions{c.acceptTerms, true, json});
    {
      BackendScope scope(session.backend);
      if (c.runAgreement) {
        sample::AgreementDlg agreement;
        // The answer is not used here, since the backend itself has to remember that the terms
        // were declined.
        agreement.DoModal();
      }
      if (c.siblingBox) {
        MessageBoxA(nullptr, "常駐のAを終了してから、\nBを実行してください。", "B", MB_ICONINFORMATION);
      }
    }
    // Worked out from what was shown: no dialog at all means another copy is running, a declined
    // agreement means the terms, and a box after the agreement means the sibling tool.
    const console::Ending ending = session.backend.SessionEnding();
    EXPECT_STREQ(console::ReasonWord(ending.outcome), c.reason);
    EXPECT_EQ(session.backend.ExitStatus(), console::kExitNotStarted);
    session.backend.ReportEnding(ending);
    const std::vector<std::string> lines = session.OutLines();
    // Standard output may be empty in one combination only, the text form of a case without
    // outLast. For "second_copy" that is nothing in text and a result line in JSON.
    ASSERT_EQ(lines.empty(), !json && *c.outLast == '\0') << session.out.str();
    if (json) {
      EXPECT_EQ(lines.back(), std::string(R"({"event":"result","reason":")") + c.reason + R"(","exit":2})");
    } else if (*c.outLast != '\0') {
      EXPECT_EQ(lines.back(), c.outLast);
    }
    // Checked in both forms, so the second copy's message reaches standard error beside the JSON
    // result as well.
    if (*c.errLine != '\0') {
      EXPECT_NE(session.err.str().find(std::string(c.errLine) + "\n"), std::string::npos)
          << session.err.str();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartEnd,
    ::testing::Values(StartEndCase{"second_copy", false, true, false, "already-running", "",
                                   "結果: アップデートツールはすでに実行中です（終了ステータス 2）。"},
                      StartEndCase{"terms_declined", true, false, false, "terms-declined",
                                   "結果: 使用許諾に同意しなかったため終了しました（終了ステータス 2）。",
                                   ""},
                      StartEndCase{"sibling_running", true, true, true, "sibling-running",
                                   "結果: 同じスキャナを使う他のツールが実行中です（終了ステータス 2）。",
                                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleBackendText, SecondCopySaysSoOnStandardErrorOnly) {
  Session session(ConsoleOptions{true, true, false});
  // Nothing has been shown in this session, which is what a second copy looks like to the backend.
  session.Finish();
  EXPECT_EQ(session.out.str(), "");
  EXPECT_EQ(session.err.str(), "結果: アップデートツールはすでに実行中です（終了ステータス 2）。\n");
}

// The terms go through the pager on a terminal, and the question follows it.
TEST(ConsoleBackendText, TermsGoThroughThePagerBeforeTheQuestion) {
  for (const bool pagerWorks : {true, false}) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in("1\n");
    std::vector<std::string> paged;
    // The two flags say that input and output are both terminals. The pager is used only when
    // output is one too, as a later test shows.
    console::ConsoleIo io{&out, &err, &in, true, true};
    // Stands in for the pager. It keeps the text it was given and leaves a mark in out, so the
    // position of the question can be compared with the moment the pager closed. The return value
    // says whether the text could be shown.
    io.page = [&](const std::string& text) {
      paged.push_back(text);
      out << "<pager closed>\n";
      return pagerWorks;
    };
    ConsoleBackend backend(ConsoleOptions{false, true, false}, io, {sample::kAgreementId, sample::kText},
                           SampleMain());
    sample::AgreementDlg dialog;
    {
      BackendScope scope(backend);
      EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    // One call even when the pager fails, so it is not tried again.
    ASSERT_EQ(paged.size(), 1u);
    EXPECT_EQ(paged[0], "第1条\n本ソフトウェアは…\n最後の行\n"); // line ends made the terminal's
    const std::string shown = out.str();
    const std::size_t closed = shown.find("<pager closed>");
    const std::size_t prompt = shown.find("1) 同意する  2) 同意しない [2]: ");
    // npos is the largest value of its type, so without these checks a missing prompt would pass
    // the comparison below.
    ASSERT_NE(closed, std::string::npos);
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(closed, prompt);
    // What stands for the buttons the terms speak of comes with the question.
    const std::size_t hint = shown.find(
        "「同意する」は 1、「同意しない」は 2 を入力してください（Enter だけなら「同意しない」）。\n");
    ASSERT_NE(hint, std::string::npos) << shown;
    EXPECT_LT(closed, hint);
    // The order has to be pager, explanation, prompt.
    EXPECT_LT(hint, prompt);
    // A pager that could not show them leaves the terms to be printed.
    EXPECT_EQ(shown.find("第1条\n本ソフトウェアは…") != std::string::npos, !pagerWorks) << shown;
  }
}

TEST(ConsoleBackendText, PagedTermsAreWrappedToTheTerminal) {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in("2\n");
  std::string paged;
  console::ConsoleIo io{&out, &err, &in, true, true};
  // Four wide characters take 8 columns and a fifth would just fill the 10. The expected text
  // breaks after the fourth all the same, which keeps ウ together with the small ェ.
  io.columns = [] { return std::size_t{10}; };
  io.page = [&](const std::string& text) {
    paged = text;
    return true;
  };
  ConsoleBackend backend(ConsoleOptions{false, true, false}, io, {sample::kAgreementId, sample::kText},
                         SampleMain());
  sample::AgreementDlg dialog;
  {
    BackendScope scope(backend);
    // The answer is "2", but this test looks only at the text handed to the pager.
    dialog.DoModal();
  }
  EXPECT_EQ(paged, "第1条\n本ソフト\nウェアは…\n最後の行\n");
}

// Standard output goes to a file or a pipe: the terms, unpaged, and the
// question go to the person's terminal (standard error without one).
TEST(ConsoleBackendText, NoPagerWithoutATerminalOnStandardOutput) {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in("1\n");
  int pages = 0;
  console::ConsoleIo io{&out, &err, &in, true, false};
  // Counts its calls and would report success, so a pager started by mistake shows up in pages and
  // also leaves the terms out of standard error.
  io.page = [&](const std::string&) { return ++pages > 0; };
  ConsoleBackend backend(ConsoleOptions{false, true, false}, io, {sample::kAgreementId, sample::kText},
                         SampleMain());
  sample::AgreementDlg dialog;
  {
    BackendScope scope(backend);
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  EXPECT_EQ(pages, 0);
  EXPECT_NE(err.str().find("第1条\n本ソフトウェアは…\n最後の行\n"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("1) 同意する  2) 同意しない [2]: "), std::string::npos) << err.str();
  // Nothing has been reported yet and the agreement belongs to the person, so the redirected
  // output stays empty.
  EXPECT_EQ(out.str(), "");
}

// With output to a file the warning and its question go to the person's
// terminal and the answer typed there is taken; the file keeps the answer,
// not the question (a pipe to the same terminal shows it once).
TEST(ConsoleBackendText, TheQuestionGoesToThePersonsTerminalWhileOutputGoesToAFile) {
  for (const bool json : {false, true}) {
    std::ostringstream file;
    std::ostringstream err;
    std::ostringstream terminal;
    std::istringstream typed("ok\n");
    console::ConsoleIo io{&file, &err, &typed, true, false};
    // A stream of its own for questions. With it set, standard error must stay empty, unlike in
    // the test before.
    io.ask = &terminal;
    // The box is 30 columns wide with its borders, so it fits into 40 without being wrapped.
    io.askColumns = [] { return std::size_t{40}; };
    ConsoleBackend backend(ConsoleOptions{true, false, json}, io, {sample::kAgreementId, sample::kText},
                           SampleMain());
    sample::UpdateDlg dialog;
    {
      BackendScope scope(backend);
      dialog.DoModal();
    }
    backend.ReportEnding(backend.SessionEnding());
    EXPECT_EQ(backend.ExitStatus(), console::kExitDone) << json;
    // The whole terminal stream is compared, which shows that the status texts, the progress and
    // the events stay in the file.
    EXPECT_EQ(terminal.str(), "+- 警告 ---------------------+\n"
                              "| 続けますか？               |\n"
                              "| 電源を切らないでください。 |\n"
                              "+----------------------------+\n"
                              "OK / キャンセル [キャンセル]: ")
        << json;
    EXPECT_EQ(file.str().find("OK / キャンセル"), std::string::npos) << file.str();
    EXPECT_EQ(file.str().find("+- 警告"), std::string::npos) << file.str();
    EXPECT_EQ(err.str(), "") << json;
    // The text form says just "-> OK", without the remark about --yes, because the answer was
    // typed.
    const std::string answer = json ? kBoxLine + R"(ok"})" : "-> OK";
    EXPECT_NE(file.str().find(answer + "\n"), std::string::npos) << file.str();
  }
}

// The scanner's earlier write is told where the output goes (a line, or an
// event) and, when someone may be asked to confirm, where they are asked.
TEST(ConsoleBackendText, AnEarlierWriteIsToldWhereTheOutputGoesAndWhereThePersonIsAsked) {
  // The values are the serial number, the time, the outcome and the text for the person, as the
  // JSON event further down shows.
  const tq::EarlierWrite earlier{
      "A01234567", "2024-05-06T07:08:09+09:00", "interrupted",
      "前回のアップデートは、書き込みの途中で終了しました。\nすぐにアップデートしてください。"};
  for (const bool json : {false, true}) {
    std::ostringstream file;
    std::ostringstream err;
    std::ostringstream terminal;
    // The person refuses, so the note must appear for the question alone and does not depend on an
    // update being made.
    std::istringstream typed("cancel\n");
    console::ConsoleIo io{&file, &err, &typed, true, false};
    io.ask = &terminal;
    ConsoleBackend backend(ConsoleOptions{true, false, json}, io, {sample::kAgreementId, sample::kText},
                           SampleMain());
    sample::UpdateDlg dialog;
    dialog.earlier = earlier;
    {
      BackendScope scope(backend);
      dialog.DoModal();
    }
    // Position 0 means the note comes first on the terminal, ahead of the warning box.
    EXPECT_EQ(terminal.str().find(
                  "前回のアップデートは、書き込みの途中で終了しました。\nすぐにアップデートしてください。\n"),
              0u)
        << terminal.str();
    // In the raw string \n is two characters, as the event has to escape it, while the text form
    // prints a real line end. Both are built with their final line end, so the whole line is
    // matched.
    const std::string told =
        json
            ? R"({"event":"earlier-write","serial":"A01234567","time":"2024-05-06T07:08:09+09:00",)"
              R"("outcome":"interrupted","hint":"前回のアップデートは、書き込みの途中で終了しました。\nすぐにアップデートしてください。"})"
              "\n"
            : "前回のアップデートは、書き込みの途中で終了しました。\nすぐにアップデートしてください。\n";
    const std::size_t at = file.str().find(told);
    // Has to stop the test if the note is missing, because the comparison of positions below needs
    // a real one.
    ASSERT_NE(at, std::string::npos) << file.str();
    // Before the line that offers the update.
    EXPECT_LT(at, file.str().find(sample::kReady)) << file.str();
  }
}

} // namespace
