#include "app/dialog_ids.h"
#include "resources/texts.h"
#include "tests/app/support/app_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// The main dialog's system-menu item "サポート用の情報を保存…": the file
// dialog proposes the default name, the bundle goes where the user chose,
// and a box says where, or why not.
namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using SupportSaveTest = AppTest;

TEST_F(SupportSaveTest, TheMenuItemSavesWhereTheUserChoseAndSaysWhere) {
  StartScanner();
  Agree();
  tq::test::WriteFile(dir_ / "rv38-update.log", "the windowed tool's log\r\n");
  const std::string chosen = dir_ / "mine.tar.gz";
  backend_.AnswerSaveFile(chosen);
  backend_.AnswerSaveFile(chosen); // once more: the file is there now
  backend_.AnswerSaveFile(std::nullopt);
  std::vector<bool> chosenItems;
  std::vector<SysMenuItem> items;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    items = d.state().menuItems;
    for (int i = 0; i < 3; ++i) {
      chosenItems.push_back(d.SysCommand(IDM_SAVE_REPORT));
    }
    d.Click(IDC_EXIT);
  });
  RunTool();

  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 0u); // the line below Close
  EXPECT_EQ(items[1].id, IDM_SAVE_REPORT);
  EXPECT_EQ(items[1].text, "サポート用の情報を保存…");
  EXPECT_TRUE(items[1].enabled);
  EXPECT_EQ(chosenItems, (std::vector<bool>{true, true, true}));

  const std::vector<HeadlessEvent> asked = backend_.Events(HeadlessEvent::Kind::SaveFile);
  ASSERT_EQ(asked.size(), 3u) << backend_.Dump();
  EXPECT_EQ(asked[0].caption, "サポート用の情報を保存");
  EXPECT_EQ(asked[0].text, "rv38-update-report-20240506-0708.tar.gz"); // the virtual clock's minute

  // Saved, then refused over the file already there; a cancel shows nothing.
  std::vector<std::string> boxes;
  for (const HeadlessEvent& box : Boxes()) {
    boxes.push_back(box.text);
  }
  ASSERT_GE(boxes.size(), 2u) << backend_.Dump();
  EXPECT_EQ(boxes[boxes.size() - 2],
            "サポート用の情報を " + chosen + " に保存しました。\n\n" + texts::report::kPrivacy);
  EXPECT_EQ(boxes.back(),
            "サポート用の情報を " + chosen +
                " に保存できませんでした: 同じ名前のファイルがすでにあります（上書きはしません）");

  const std::string out = dir_ / "x";
  fs::create_directories(out);
  ASSERT_EQ(RunToEnd({"/bin/sh", "-c", "exec tar -xzf \"$0\" -C \"$1\"", chosen, out}, {}, 30s), 0);
  const std::string root = out + "/rv38-update-report-20240506-0708/";
  EXPECT_EQ(ReadFile(root + "logs/rv38-update.log"), "the windowed tool's log\r\n");
  EXPECT_NE(ReadFile(root + "system.txt").find("dialogs: headless\n"), std::string::npos);
  EXPECT_NE(ReadFile(root + "version.txt").find("rv38-update"), std::string::npos);
  // The scanners were not asked: the dialog holds one.
  EXPECT_FALSE(fs::exists(root + "list.txt"));
  EXPECT_NE(ReadFile(root + "contents.txt").find("list: not asked"), std::string::npos);
}

} // namespace
} // namespace tq::test
