/*
 * Checks where MessageBoxA gets its answer. With no backend installed the reply depends on the
 * buttons alone. The headless backend takes queued answers first, then its default, and records
 * the boxes it is shown. A BackendScope puts a backend in place for as long as it lives.
 */
#include "framework/headless/headless_backend.h"
#include "framework/message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

class MessageBoxTest : public tq::test::RuntimeDirTest {};

TEST_F(MessageBoxTest, WithoutSinkOkBoxesAnswerOkAndOthersCancel) {
  // The null returned shows that no earlier sink was left installed.
  ASSERT_EQ(InstallMessageBoxSink(nullptr), nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
}

TEST_F(MessageBoxTest, HeadlessRecordsBoxesAndAnswersFromTheScript) {
  HeadlessBackend ui;
  BackendScope scope(ui);
  ui.AnswerNext(IDCANCEL);
  ui.AnswerNext(IDOK);
  // An OK box has one answer and leaves the script alone.
  EXPECT_EQ(MessageBoxA(nullptr, "常駐の%sを終了してから、\n実行", "キャプション", MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "t1", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "t2", "c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "t3", "c", MB_OKCANCEL), IDOK); // default
  ui.SetDefaultAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "t4", "c", MB_OKCANCEL), IDCANCEL);
  // Null text and caption are accepted; the text is recorded as empty.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);

  std::vector<HeadlessEvent> boxes = ui.MessageBoxes();
  // OK boxes are recorded too: two of them and four with Cancel make six.
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0].text, "常駐の%sを終了してから、\n実行");
  EXPECT_EQ(boxes[0].caption, "キャプション");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0].owner, -1);
  EXPECT_EQ(boxes[0].dialog, 0u);
  EXPECT_EQ(boxes[5].text, "");
}

TEST_F(MessageBoxTest, ScopeRestoresThePreviousSink) {
  {
    HeadlessBackend ui;
    BackendScope scope(ui);
    EXPECT_EQ(CurrentBackend(), &ui);
  }
  EXPECT_EQ(CurrentBackend(), nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OKCANCEL), IDCANCEL);
}

} // namespace
