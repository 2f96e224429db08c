/*
 * Checks which message box a status code leads to and which category it is reported under, without
 * opening a real window. StatusMessageTest installs a RecordingSink for the length of a test, so a
 * box shown by ShowStatusMessage arrives in the sink's Show, and the test reads back its owner,
 * text, caption and type. The table rows share one sink, so the recorded boxes are cleared before
 * each row.
 */
#include "app/status_box.h"

#include "framework/cwnd.h"
#include "framework/message_box.h"
#include "tests/update/support/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The strings are copies, because the pointers handed to Show need not stay valid after the call.
struct Box {
  CWnd* owner;
  std::string text;
  std::string caption;
  unsigned type;
};

class RecordingSink : public MessageBoxSink {
public:
  // Answers IDOK at once, so nothing waits for a user.
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override {
    boxes.push_back({owner, text, caption, type});
    return IDOK;
  }
  std::vector<Box> boxes;
};

class StatusMessageTest : public ::testing::Test {
protected:
  // Keeps the sink that was installed before; TearDown puts it back before sink_ is destroyed with
  // the fixture, so no dangling pointer stays installed.
  void SetUp() override { previous_ = InstallMessageBoxSink(&sink_); }
  void TearDown() override { InstallMessageBoxSink(previous_); }

  RecordingSink sink_;
  MessageBoxSink* previous_ = nullptr;
  CWnd window_; // unbound: the box is shown without a dialog thread
  CWnd* const owner_ = &window_;
};

// MB_OK is 0, MB_TASKMODAL 0x2000 and MB_TOPMOST 0x40000, which makes 0x42000; with MB_ICONERROR
// (0x10) the type becomes 0x42010.
constexpr unsigned kBase = MB_OK | MB_TASKMODAL | MB_TOPMOST;

// The category alone does not tell whether a box appears: 0 and 0x20016500 are both Plain, but
// only the second shows one.
TEST_F(StatusMessageTest, EdgeCases) {
  const struct {
    TqStatus status;
    MessageCategory category;
    bool box;
    std::string text;
    unsigned type;
  } cases[] = {
      {0, MessageCategory::Plain, false, "", 0},
      {0x2031F001, MessageCategory::Warning, false, "", 0},
      {0x20016500, MessageCategory::Plain, true,
       "前面カバーが開いています。\r\n原稿が挟まっていないことを確認し前面カバーを閉じてください。", 0x42000},
      {0x20014A37, MessageCategory::Error, true, tq::test::texts::GeneralError("0x20014a37"), 0x42010},
      {0x20015141, MessageCategory::Information, true,
       "原稿がスキャナ内で詰まりました。\r\n前面カバーを開き原稿を取り除いてください。\r\n\r\n  "
       "コード（0x20015141）",
       0x42040},
      {TQIO_STS_NONE_DEVICE, MessageCategory::Error, true,
       "スキャナが接続されていません。\r\nスキャナの電源がONであることと、ＵＳＢケーブルが接続されていること"
       "を確認"
       "してください。",
       0x42010},
      // A family that the table does not list, and a listed family's unknown code.
      {0x20420001, MessageCategory::Error, true, tq::test::texts::GeneralError("0x20420001"), 0x42010},
      {0x20311019, MessageCategory::Error, true, tq::test::texts::GeneralError("0x20311019"), 0x42010},
      {0x20014B00, MessageCategory::Error, true, tq::test::texts::GeneralError("0x20014b00"), 0x42010},
      {TQIO_STS_USED_DEVICE, MessageCategory::Error, true,
       "スキャナは使用中です。\r\n他のアプリケーションで使用していないか確認してください。", 0x42010},
      {TQIO_STS_WAIT_TIMEOUT, MessageCategory::Error, true, tq::test::texts::GeneralError("0x2021000f"),
       0x42010},
  };
  for (const auto& c : cases) {
    sink_.boxes.clear();
    EXPECT_EQ(ShowStatusMessage(c.status, owner_), c.category) << std::hex << c.status;
    EXPECT_EQ(GetStatusCategory(c.status), c.category) << std::hex << c.status;
    // Rows without a box stop here, since front() on an empty vector is undefined.
    if (!c.box) {
      EXPECT_TRUE(sink_.boxes.empty()) << std::hex << c.status;
      continue;
    }
    ASSERT_EQ(sink_.boxes.size(), 1u) << std::hex << c.status;
    const Box& box = sink_.boxes.front();
    EXPECT_EQ(box.owner, owner_);
    EXPECT_EQ(box.text, c.text) << std::hex << c.status;
    EXPECT_EQ(box.caption, "Vistoria W ファームウェア アップデートツール");
    EXPECT_EQ(box.type, c.type) << std::hex << c.status;
  }
}

TEST_F(StatusMessageTest, GetStatusCategoryShowsNothing) {
  EXPECT_EQ(GetStatusCategory(0x20014A37), MessageCategory::Error);
  EXPECT_EQ(GetStatusCategory(0x20016500), MessageCategory::Plain);
  EXPECT_TRUE(sink_.boxes.empty());
}

TEST_F(StatusMessageTest, BoxTypeFollowsTheCategory) {
  const struct {
    TqStatus status;
    unsigned icon;
  } cases[] = {{0x20016500, 0},
               {0x20015300, MB_ICONINFORMATION},
               {0x20311001, MB_ICONERROR},
               {0x20014000, MB_ICONERROR}};
  for (const auto& c : cases) {
    sink_.boxes.clear();
    ShowStatusMessage(c.status, nullptr);
    ASSERT_EQ(sink_.boxes.size(), 1u);
    EXPECT_EQ(sink_.boxes.front().type, kBase | c.icon) << std::hex << c.status;
    EXPECT_EQ(sink_.boxes.front().owner, nullptr);
  }
}

} // namespace
