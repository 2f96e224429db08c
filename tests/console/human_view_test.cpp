#include "framework/console/console_view.h"
#include "framework/console/text.h"
#include "framework/message_box.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using console::Box;
using console::BoxButtons;
using console::BoxIcon;

constexpr int kStatus = 3;
constexpr int kProgress = 2;

console::ViewLayout Layout() {
  console::ViewLayout layout;
  layout.statusId = kStatus;
  layout.progressId = kProgress;
  layout.table = {10, 20, {{11, 12, 13, 22, 23}, {14, 15, 16, 25, 26}}};
  return layout;
}

UiChange Text(int id, std::string text) {
  return UiChange{ChangeKind::Text, id, std::move(text)};
}
UiChange Progress(int value) {
  UiChange change{ChangeKind::Progress, kProgress};
  change.value = value;
  return change;
}

TEST(HumanView, ProgressIsALineEachWithoutTerminal) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, false, Layout());
  const DialogState state;
  view->Changed(state, Text(kStatus, "送信中"));
  view->Changed(state, Progress(0));
  view->Changed(state, Progress(45));
  view->Changed(state, Progress(100));
  view->Changed(state, Text(kStatus, "完了"));
  EXPECT_EQ(out.str(), "送信中\n0%\n45%\n100%\n完了\n");
}

TEST(HumanView, ProgressBarRedrawsInPlaceOnATerminal) {
  std::ostringstream out;
  auto view = console::MakeHumanView(out, true, Layout());
  const DialogState state;
  view->Changed(state, Progress(5));
  view->Changed(state, Progress(50));
  view->Changed(state, Text(kStatus, "再起動中"));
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
  view->Changed(state, Text(kStatus, ""));
  UiChange enable{ChangeKind::Enable, 1001};
  view->Changed(state, enable);
  view->Changed(state, Text(0, "Title\x1b[1m"));
  EXPECT_EQ(out.str(), "== Title?[1m ==\n");
}

TEST(HumanView, BoxIsAFrameNamedByItsIconWithWideTextAligned) {
  struct Case {
    BoxIcon icon;
    const char* top;
  };
  for (const Case& c : {Case{BoxIcon::Error, "+- error ----------------+"},
                        Case{BoxIcon::Information, "+- information ----------+"},
                        Case{BoxIcon::None, "+------------------------+"}}) {
    std::ostringstream out;
    auto view = console::MakeHumanView(out, false, Layout());
    view->BoxShown(
        Box{c.icon, BoxButtons::Ok, "caption", "異常が発生しました。\r\n\r\n  コード（0x2031000f）"});
    view->BoxAnswered(Box{c.icon, BoxButtons::Ok, "", ""}, IDOK, console::AnswerFrom::OnlyButton);
    EXPECT_EQ(out.str(), std::string(c.top) + "\n" +
                             "| 異常が発生しました。   |\n"
                             "|                        |\n"
                             "|   コード（0x2031000f） |\n"
                             "+------------------------+\n");
  }
}

TEST(HumanView, AnswerOfAQuestionSaysWhereItCameFrom) {
  struct Case {
    int answer;
    console::AnswerFrom from;
    const char* line;
  };
  const Case cases[] = {
      {IDOK, console::AnswerFrom::Option, "-> OK (--yes)\n"},
      {IDCANCEL, console::AnswerFrom::NoTerminal, "-> キャンセル (no terminal to ask)\n"},
      {IDOK, console::AnswerFrom::User, ""}, // the user's own typing shows it
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    auto view = console::MakeHumanView(out, false, Layout());
    view->BoxAnswered(Box{BoxIcon::Warning, BoxButtons::OkCancel, "", "?"}, c.answer, c.from);
    EXPECT_EQ(out.str(), c.line);
  }
}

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

} // namespace
