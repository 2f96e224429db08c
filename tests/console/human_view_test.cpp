/*
 * Checks the text that the human-readable console view writes in the course of an update run. The
 * tests make a view over a string stream, feed it and examine what was written. Two channels reach
 * the view: Changed carries what happens to the dialog's controls, from which it takes the
 * progress bar and the window title, and Told carries the news of the run, from which it takes
 * status lines and phases. Boxes, the version table and the ending have calls of their own. Views
 * made through Narrow also get a screen width, which makes lines wrap and frames shrink.
 */
#include "framework/console/console_view.h"
#include "framework/console/text.h"
#include "framework/message_box.h"
#include "tests/console/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using console::Box;
using console::BoxButtons;
using console::BoxIcon;

// The view is never given this id: Layout() names only the progress bar and the table's controls.
// A text change under it must therefore print nothing.
constexpr int kStatus = 3;
constexpr int kProgress = 2;

// The table is described by control ids: the two column headings, then for each row its label, the
// version and sum before the update, and the version and sum after it. TableState() fills controls
// with the same ids, so the two must change together.
console::ViewLayout Layout() {
  console::ViewLayout layout;
  layout.progressId = kProgress;
  layout.table = {10, 20, {{11, 12, 13, 22, 23}, {14, 15, 16, 25, 26}}};
  return layout;
}

// A control's text changing, as the dialog reports it. Id 0 is the window's title, the one text
// change these tests expect to see printed.
UiChange Text(int id, std::string text) {
  return UiChange{ChangeKind::Text, id, std::move(text)};
}
// A status line as the application tells it.
tq::News Said(std::string text, tq::StatusMeaning meaning = tq::StatusMeaning::Plain) {
  return tq::StatusLine{meaning, std::move(text)};
}
UiChange Progress(int value) {
  UiChange change{ChangeKind::Progress, kProgress};
  change.value = value;
  return change;
}

// Without a terminal a line tells each tenth the bar passes, within each
// phase: at most ten lines a phase, however small its steps.
TEST(HumanView, ProgressWithoutTerminalIsToldAtMostEveryTenth) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, false, Layout());
  const DialogState state;
  view->Told(tq::RunPhase{tq::PhaseKind::Download, 1, 1, 3});
  for (int pos = 0; pos <= 100; ++pos) {
    view->Changed(state, Progress(pos));
  }
  view->Told(tq::RunPhase{tq::PhaseKind::Restart, 1, 2, 3});
  // The steps to 0 and 3 reach no tenth and stay silent. 45 prints as it is, not rounded to 40; 47
  // lies in the same tenth and is dropped; 52 enters the next one. The second 100 adds nothing.
  for (int pos : {0, 3, 45, 47, 52, 100, 100}) {
    view->Changed(state, Progress(pos));
  }
  view->Told(Said("完了"));
  EXPECT_EQ(out.str(), "[1/3] ファームウェア１をダウンロード中\n"
                       "10%\n20%\n30%\n40%\n50%\n60%\n70%\n80%\n90%\n100%\n"
                       "[2/3] スキャナの再起動中（ファームウェア１）\n"
                       "45%\n52%\n100%\n"
                       "完了\n");
}

// Here no phase is announced, so the fall from 100 to 0 alone must make the view forget the last
// tenth it told. Without that, 12 would count as already passed and print nothing.
TEST(HumanView, ABarThatGoesBackWithoutTerminalBeginsAgain) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, false, Layout());
  const DialogState state;
  for (int pos : {0, 45, 100, 0, 12}) {
    view->Changed(state, Progress(pos));
  }
  EXPECT_EQ(out.str(), "45%\n100%\n12%\n");
}

// The bar has 40 cells, so 5% fills two and 50% twenty. Each draw starts with a carriage return
// and leaves the line open. Whatever prints next, a status line or a note, must first end that
// line, or it would be written onto the bar; the following draw then starts on a fresh line.
TEST(HumanView, ProgressBarRedrawsInPlaceOnATerminal) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, true, Layout());
  const DialogState state;
  view->Changed(state, Progress(5));
  view->Changed(state, Progress(50));
  view->Told(Said("再起動中"));
  view->Changed(state, Progress(100));
  view->Note("done");
  const std::string empty(40, '-');
  const std::string half = std::string(20, '#') + std::string(20, '-');
  EXPECT_EQ(out.str(), "\r[##" + std::string(38, '-') + "]   5%" + "\r[" + half + "]  50%" + "\n再起動中\n" +
                           "\r[" + std::string(40, '#') + "] 100%" + "\ndone\n");
}

TEST(HumanView, OtherControlsAndEmptyStatusAreNotPrinted) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, false, Layout());
  const DialogState state;
  view->Changed(state, Text(99, "ignored"));
  // The status line shows as told, never from its control's text.
  view->Changed(state, Text(kStatus, "ファームウェア１をダウンロード中"));
  view->Told(Said(""));
  UiChange enable{ChangeKind::Enable, 1001};
  view->Changed(state, enable);
  // The title is printed, but its escape byte comes out as a question mark, so that a text cannot
  // switch the terminal's colours or move its cursor.
  view->Changed(state, Text(0, "Title\x1b[1m"));
  EXPECT_EQ(out.str(), "== Title?[1m ==\n");
}

// The widest line sets the frame: the indented code line takes 22 columns, and the borders with
// their blanks make it 26. Padding counts columns, not bytes or characters, or the right edge
// would not line up. The caption is not printed, and the carriage returns of the text leave no
// trace.
TEST(HumanView, BoxIsAFrameNamedByItsIconWithWideTextAligned) {
  struct Case {
    BoxIcon icon;
    const char* top;
  };
  for (const Case& c : {Case{BoxIcon::Error, "+- エラー ---------------+"},
                        Case{BoxIcon::Information, "+- 情報 -----------------+"},
                        Case{BoxIcon::Warning, "+- 警告 -----------------+"},
                        Case{BoxIcon::None, "+------------------------+"}}) {
    std::ostringstream out;
    auto view = console::MakeHumanView(out, false, Layout());
    view->BoxShown(
        Box{c.icon, BoxButtons::Ok, "caption", "異常が発生しました。\r\n\r\n  コード（0x2031000f）"});
    // A box with a single button leaves nothing to choose, so its answer adds no line after the
    // frame.
    view->BoxAnswered(Box{c.icon, BoxButtons::Ok, "", ""}, IDOK, console::AnswerFrom::OnlyButton);
    EXPECT_EQ(out.str(), std::string(c.top) + "\n" +
                             "| 異常が発生しました。   |\n"
                             "|                        |\n"
                             "|   コード（0x2031000f） |\n"
                             "+------------------------+\n");
  }
}

// An answer that nobody typed has to be explained in the output: it came from the option, or it
// was a cancel because there was no terminal to ask on.
TEST(HumanView, AnswerOfAQuestionSaysWhereItCameFrom) {
  struct Case {
    int answer;
    console::AnswerFrom from;
    const char* line;
  };
  const Case cases[] = {
      {IDOK, console::AnswerFrom::Option, "-> OK（--yes）\n"},
      {IDCANCEL, console::AnswerFrom::NoTerminal,
       "-> キャンセル（答える端末がありません。--yes で OK と答えます）\n"},
      {IDOK, console::AnswerFrom::User, ""}, // the user's own typing shows it
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    auto view = console::MakeHumanView(out, false, Layout());
    view->BoxAnswered(Box{BoxIcon::Warning, BoxButtons::OkCancel, "", "?"}, c.answer, c.from);
    EXPECT_EQ(out.str(), c.line);
  }
}

// The version controls as the dialog would hold them. The sums can be hidden while keeping their
// text, so a view that ignored the visible flag would show them. The second row has no values
// before the update, and the versions end in a blank that must not reach the end of a line.
DialogState TableState(bool sumsVisible) {
  DialogState state;
  auto add = [&](int id, const char* text, bool visible = true) {
    ControlState c;
    c.id = id;
    c.text = text;
    c.visible = visible;
    state.controls.push_back(c);
  };
  add(10, "アップデート前のバージョン");
  add(20, "アップデート後のバージョン");
  add(11, "ファームウェア１：");
  add(12, "V15 ");
  add(13, "D1A2", sumsVisible);
  add(22, "V16 ");
  add(23, "E397", sumsVisible);
  add(14, "ファームウェア２：");
  add(15, "");
  add(16, "", sumsVisible);
  add(25, "V13 ");
  add(26, "B073", sumsVisible);
  return state;
}

// Labels take 18 columns and each heading 26, with two blanks between columns, so the second
// version starts after 48 columns and the table is 74 wide. Showing the sums does not move the
// columns, and an empty cell is filled with blanks to keep the next one in place.
TEST(HumanView, TableShowsTheColumnsAsTheDialogDoes) {
  {
    std::ostringstream out;
    console::MakeHumanView(out, false, Layout())->Table(TableState(false));
    EXPECT_EQ(out.str(), "                    アップデート前のバージョン  アップデート後のバージョン\n"
                         "ファームウェア１：  V15                         V16\n"
                         "ファームウェア２：                              V13\n");
  }
  {
    std::ostringstream out;
    console::MakeHumanView(out, false, Layout())->Table(TableState(true));
    EXPECT_EQ(out.str(), "                    アップデート前のバージョン  アップデート後のバージョン\n"
                         "ファームウェア１：  V15  D1A2                   V16  E397\n"
                         "ファームウェア２：                              V13  B073\n");
  }
}

// A view on a terminal of the given width.
struct Narrow {
  // The width is asked for through a function, which keeps its own copy of the number because it
  // is called after the constructor has returned. A width of 0 means that it is unknown.
  explicit Narrow(std::size_t columns, console::ViewLayout layout = Layout())
      : view(console::MakeHumanView(out, err, console::Screen{true, [columns] { return columns; }},
                                    std::move(layout))) {}
  std::vector<std::string> Lines() const { return tq::test::SplitLines(out.str()); }
  // Both streams must stay declared before the view: members are built in this order and destroyed
  // in reverse, and the view writes to the streams it was given here.
  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<console::ConsoleView> view;
};

// Holds no blanks, which the box test relies on: it strips the padding from each line before
// joining them, and a blank at a break would be lost with it.
constexpr char kLongBox[] = "スキャナとパソコンをUSBケーブルで直接接続し、\r\n"
                            "アップデート中はスキャナの電源を切ったり、カバーを閉じたりしないでください。\r\n"
                            "\r\n"
                            "アップデートが失敗し、スキャナが起動しなくなります。";

TEST(HumanView, BoxFitsEveryWidthWithItsFrameWhole) {
  for (std::size_t columns : {20u, 40u, 60u, 80u, 120u}) {
    Narrow narrow(columns);
    narrow.view->BoxShown(Box{BoxIcon::Warning, BoxButtons::OkCancel, "", kLongBox});
    const std::vector<std::string> lines = narrow.Lines();
    ASSERT_GE(lines.size(), 3u);
    const std::size_t width = console::DisplayWidth(lines.front());
    EXPECT_LE(width, columns) << columns;
    std::string text;
    for (const std::string& line : lines) {
      // Every line is a whole line of the frame, all of one width.
      EXPECT_EQ(console::DisplayWidth(line), width) << columns << ": " << line;
      EXPECT_TRUE(line.front() == '+' || line.front() == '|') << line;
      EXPECT_TRUE(line.back() == '+' || line.back() == '|') << line;
      if (line.front() == '|') {
        // Drops the border and its blank on either side. They are single bytes, so cutting by
        // bytes does not split a character.
        std::string inner = line.substr(2, line.size() - 4);
        // On an empty line of the box nothing but blanks is found; npos plus one wraps to 0 and
        // the whole line is erased.
        inner.erase(inner.find_last_not_of(' ') + 1);
        text += inner;
      }
    }
    // Nothing of the text is lost; short lines stay whole.
    std::string all(kLongBox);
    all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
    all.erase(std::remove(all.begin(), all.end(), '\n'), all.end());
    EXPECT_EQ(text, all) << columns;
    if (columns >= 48) { // its 44 columns and the frame
      EXPECT_NE(
          std::find(lines.begin(), lines.end(),
                    console::PadRight("| スキャナとパソコンをUSBケーブルで直接接続し、", width - 1) + "|"),
          lines.end())
          << columns;
    }
    // The word for the icon stays whole in the top edge even at 20 columns.
    EXPECT_EQ(lines.front().rfind("+- 警告 -", 0), 0u);
  }
}

// A terminal may move on to the next row once the last column is written, and a carriage return
// would then go back to the start of the wrong row. So each draw must stay shorter than the width.
TEST(HumanView, ProgressBarFitsTheWidthAndRedrawsInPlace) {
  for (std::size_t columns : {20u, 40u, 60u, 120u}) {
    Narrow narrow(columns);
    for (int value : {0, 33, 100}) {
      UiChange change{ChangeKind::Progress, kProgress};
      change.value = value;
      narrow.view->Changed(DialogState{}, change);
    }
    const std::string out = narrow.out.str();
    EXPECT_EQ(out.find('\n'), std::string::npos) << columns; // one line, redrawn
    std::size_t draws = 0;
    // Each draw runs from its carriage return to the next one, the last to the end of the output.
    for (std::size_t at = 0; (at = out.find('\r', at)) != std::string::npos; ++at) {
      const std::size_t end = out.find('\r', at + 1);
      const std::string draw =
          out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      EXPECT_LT(draw.size(), columns) << draw; // never the last column
      // At 20 columns this asks for 19, which together with the check above leaves exactly one
      // length; wider screens must get at least 20. Bytes equal columns here because the bar is
      // plain ASCII.
      EXPECT_GE(draw.size(), std::min<std::size_t>(columns - 1, 20)) << draw;
      ++draws;
    }
    EXPECT_EQ(draws, 3u);
    EXPECT_NE(out.find("] 100%"), std::string::npos);
  }
}

// The 74 columns of the table fit into 120 but not into 40, where each heading is followed by its
// own values. A row without values keeps its label. At 20 columns even a heading is too wide and
// has to wrap, so only the width is checked.
TEST(HumanView, TableStacksItsColumnsWhenTheyDoNotFit) {
  {
    Narrow wide(120);
    wide.view->Table(TableState(true));
    EXPECT_EQ(wide.Lines()[0], "                    アップデート前のバージョン  アップデート後のバージョン");
  }
  Narrow narrow(40);
  narrow.view->Table(TableState(true));
  EXPECT_EQ(narrow.Lines(), (std::vector<std::string>{
                                "アップデート前のバージョン",
                                "  ファームウェア１：V15  D1A2",
                                "  ファームウェア２：",
                                "アップデート後のバージョン",
                                "  ファームウェア１：V16  E397",
                                "  ファームウェア２：V13  B073",
                            }));
  Narrow tiny(20);
  tiny.view->Table(TableState(true));
  for (const std::string& line : tiny.Lines()) {
    EXPECT_LE(console::DisplayWidth(line), 20u) << line;
  }
}

// Ten full-width characters fill the 20 columns completely: unlike the bar, wrapped text may use
// the last column.
TEST(HumanView, StatusLinesWrapAtTheWidth) {
  Narrow narrow(20);
  narrow.view->Told(Said("スキャナが接続されていません。正しく接続してください。"));
  EXPECT_EQ(narrow.Lines(), (std::vector<std::string>{
                                "スキャナが接続されて",
                                "いません。正しく接続",
                                "してください。",
                            }));
}

// Where the dialog's line speaks of its buttons the terminal has its own,
// chosen by what the line means, whatever its text.
TEST(HumanView, StatusLinesSpeakOfTheTerminalByWhatHappened) {
  // The text told is the same in all cases, so only the meaning can select the line. A plain
  // status passes through unchanged.
  const struct {
    tq::StatusMeaning meaning;
    const char* said;
  } cases[] = {
      {tq::StatusMeaning::Ready, "アップデートを開始できます。確認に OK と答えると始まります。\n"},
      {tq::StatusMeaning::NothingToDo, "アップデートの必要はありません。\n"},
      {tq::StatusMeaning::Updated, "アップデートは正常に終了しました。\n"},
      {tq::StatusMeaning::Plain, "「終了」ボタンで終了します。\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    auto view = console::MakeHumanView(out, false, Layout());
    view->Told(Said("「終了」ボタンで終了します。", c.meaning));
    EXPECT_EQ(out.str(), c.said) << static_cast<int>(c.meaning);
  }
}

// The numbers of a phase are the firmware, the step and the count of steps, so the first one reads
// as step 1 of 3 for firmware 2. Reading back concerns no single firmware and passes 0, which is
// not printed.
TEST(HumanView, PhasesAreNumberedAsTheRunTellsThem) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, false, Layout());
  view->Told(tq::RunPhase{tq::PhaseKind::Download, 2, 1, 3});
  view->Changed(DialogState{}, Text(kStatus, "ファームウェア２をダウンロード中")); // the dialog's line
  view->Told(tq::RunPhase{tq::PhaseKind::Restart, 2, 2, 3});
  view->Told(tq::RunPhase{tq::PhaseKind::ReadBack, 0, 3, 3});
  view->Told(tq::ScannerRead{}); // shown by the version table
  view->Told(Said("完了"));
  EXPECT_EQ(out.str(), "[1/3] ファームウェア２をダウンロード中\n"
                       "[2/3] スキャナの再起動中（ファームウェア２）\n"
                       "[3/3] アップデート後のバージョンを確認中\n"
                       "完了\n");
}

// The result fills the 40 columns up to the status and wraps there. The log line needs 48, 12 for
// its label and 36 for the path, and is left too long, since a path broken in two could not be
// copied whole.
TEST(HumanView, EndingWrapsButNeverCutsTheLogPath) {
  const std::string path = "/home/user/tools/rv38-update-cli.log";
  Narrow narrow(40);
  narrow.view->Ended({console::Outcome::Failed, 0x20312101u, path});
  EXPECT_EQ(narrow.Lines(), (std::vector<std::string>{
                                "結果: アップデートできませんでした（状態",
                                " 0x20312101、終了ステータス 1）。",
                                "エラーログ: " + path,
                            }));
}

// After a write that failed the last lines say what to do next, and where
// the log is.
TEST(HumanView, AfterAFailedWriteTheEndingSaysWhatToDoNext) {
  const std::string path = "/home/user/rv38-update-cli.log";
  console::Ending ending{console::Outcome::Failed, 0x20210001u, path};
  ending.nextStep = "電源を入れ直し、もう一度実行してください。";
  // With the width unknown nothing wraps, and the next step shares its line with the log. At 40
  // columns each starts a line of its own. The last character of the next step would still fit,
  // but the full stop after it may not begin a line, so both move down.
  const struct {
    std::size_t columns;
    std::vector<std::string> lines;
  } cases[] = {
      {0,
       {"結果: アップデートできませんでした（状態 0x20210001、終了ステータス 1）。",
        "電源を入れ直し、もう一度実行してください。エラーログ: " + path}},
      {40,
       {"結果: アップデートできませんでした（状態", " 0x20210001、終了ステータス 1）。",
        "電源を入れ直し、もう一度実行してくださ", "い。", "エラーログ: " + path}},
  };
  for (const auto& c : cases) {
    Narrow narrow(c.columns);
    narrow.view->Ended(ending);
    EXPECT_EQ(narrow.Lines(), c.lines) << c.columns;
  }
}

// The exit status is 0 when the update was done or not needed, and 1 when it failed or no scanner
// was found. The state and the log appear only in the cases that give them; fields left out keep
// their defaults.
TEST(HumanView, EndingIsTheLastLineWithStatusAndLog) {
  struct Case {
    console::Ending ending;
    const char* line;
  };
  const Case cases[] = {
      {{console::Outcome::Updated}, "結果: アップデートが完了しました（終了ステータス 0）。\n"},
      {{console::Outcome::NothingToDo}, "結果: アップデートの必要はありません（終了ステータス 0）。\n"},
      {{console::Outcome::Failed, 0x20312101u, "/tmp/x/rv38-update-cli.log"},
       "結果: アップデートできませんでした（状態 0x20312101、終了ステータス 1）。エラーログ: "
       "/tmp/x/rv38-update-cli.log\n"},
      {{console::Outcome::NoScanner, 0x20210002u},
       "結果: スキャナが見つかりませんでした（状態 0x20210002、終了ステータス 1）。\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    auto view = console::MakeHumanView(out, true, Layout());
    UiChange change{ChangeKind::Progress, kProgress};
    change.value = 50;
    view->Changed(DialogState{}, change); // a bar in place is ended first
    view->Ended(c.ending);
    const std::string text = out.str();
    // The first newline is the one that ends the open bar. What follows it must be the ending
    // alone, so an extra line before or after would fail the comparison.
    const std::size_t bar = text.find('\n');
    ASSERT_NE(bar, std::string::npos);
    EXPECT_EQ(text.substr(bar + 1), c.line);
  }
}

} // namespace
