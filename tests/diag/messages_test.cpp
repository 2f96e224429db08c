#include "diag/messages.h"

#include "framework/cwnd.h"
#include "framework/message_box.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <set>
#include <string>
#include <vector>

namespace {

struct Box {
  CWnd* owner;
  std::string text;
  std::string caption;
  unsigned type;
};

class RecordingSink : public MessageBoxSink {
public:
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override {
    boxes.push_back({owner, text, caption, type});
    return IDOK;
  }
  std::vector<Box> boxes;
};

class StatusMessageTest : public ::testing::Test {
protected:
  void SetUp() override { previous_ = InstallMessageBoxSink(&sink_); }
  void TearDown() override { InstallMessageBoxSink(previous_); }

  RecordingSink sink_;
  MessageBoxSink* previous_ = nullptr;
  CWnd window_; // unbound: the box is shown without a dialog thread
  CWnd* const owner_ = &window_;
};

constexpr char kGeneral[] =
    "異常が発生しました。\r\nスキャナの電源を入れ直し、アプリケーションを再起動してください。"
    "\r\n\r\n  コード（0x%s）";

std::string General(const char* code) {
  char text[512];
  std::snprintf(text, sizeof text, kGeneral, code);
  return text;
}

constexpr unsigned kBase = MB_OK | MB_TASKMODAL | MB_TOPMOST;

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
      {0x20014A37, MessageCategory::Error, true, General("20014a37"), 0x42010},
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
      {0x20420001, MessageCategory::Error, true, General("20420001"), 0x42010},
      {0x20311019, MessageCategory::Error, true, General("20311019"), 0x42010},
      {0x20014B00, MessageCategory::Error, true, General("20014b00"), 0x42010},
      {TQIO_STS_USED_DEVICE, MessageCategory::Error, true,
       "スキャナは使用中です。\r\n他のアプリケーションで使用していないか確認してください。", 0x42010},
      {TQIO_STS_WAIT_TIMEOUT, MessageCategory::Error, true, General("2021000f"), 0x42010},
  };
  for (const auto& c : cases) {
    sink_.boxes.clear();
    EXPECT_EQ(ShowStatusMessage(c.status, owner_), c.category) << std::hex << c.status;
    EXPECT_EQ(GetStatusCategory(c.status), c.category) << std::hex << c.status;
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

TEST(FilterResponseStatusTest, OnlyScannerAnswersOtherThanJBecomeSuccess) {
  const struct {
    TqStatus in;
    TqStatus out;
  } cases[] = {
      {0x20015141, 0},          {0x20016500, 0},
      {0x20014000, 0},          {0x200100FF, 0},
      {0x20014A37, 0x20014A37}, {0x20014A00, 0x20014A00},
      {0x20014AFF, 0x20014AFF}, {0x2021000F, 0x2021000F},
      {0x2031F001, 0x2031F001}, {0, 0},
      {0x20024A00, 0x20024A00}, {0x1001504A, 0x1001504A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterResponseStatus(c.in), c.out) << std::hex << c.in;
  }
}

// After the filter every non-zero status is a failure for the callers.
TEST(FilterResponseStatusTest, FilteredStatusesFailExactlyWhenNonZero) {
  for (const StatusMessageRow& row : StatusMessageTable) {
    for (TqStatus low : {0x00u, 0x37u}) {
      const TqStatus filtered = FilterResponseStatus(row.status | (IsDeviceError(row.status) ? low : 0));
      EXPECT_EQ(IsFailure(GetStatusCategory(filtered)), filtered != 0) << std::hex << row.status;
    }
  }
}

TEST(StatusMessageTableTest, CodesAreDistinctAndMessagesExist) {
  std::set<TqStatus> codes;
  for (const StatusMessageRow& row : StatusMessageTable) {
    EXPECT_TRUE(codes.insert(row.status).second) << std::hex << row.status;
    EXPECT_LT(row.message, 16u);
    if (IsDeviceError(row.status)) {
      EXPECT_EQ(row.status & 0xFF, 0u) << std::hex << row.status;
    }
  }
  for (std::uint32_t i = 0; i < MessageTextTable.size(); ++i) {
    EXPECT_EQ(MessageTextTable[i].message, i);
  }
  EXPECT_EQ(kDefaultStatusMessage.message, 16u);
  EXPECT_EQ(kDefaultStatusMessage.category, MessageCategory::Error);
}

std::string ToShiftJis(const std::string& utf8) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP932 converter";
    return {};
  }
  std::string out(utf8.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(utf8.data());
  std::size_t srcLeft = utf8.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  ::iconv_close(cd);
  EXPECT_NE(rc, static_cast<std::size_t>(-1)) << utf8;
  out.resize(out.size() - dstLeft);
  return out;
}

// Every box text, formatted with the widest code, fits the 256-byte buffer
// in Shift-JIS; the longest takes 122 bytes.
TEST(MessageTextTableTest, FormattedTextsFit256BytesInShiftJis) {
  std::size_t longest = 0;
  std::vector<TqStatus> statuses{0xFFFFFFFF};
  for (const StatusMessageRow& row : StatusMessageTable) {
    statuses.push_back(row.status | (IsDeviceError(row.status) ? 0xFF : 0));
  }
  for (TqStatus status : statuses) {
    const std::string text = FormatStatusMessage(status);
    const std::string sjis = ToShiftJis(text);
    EXPECT_LT(sjis.size(), 256u) << std::hex << status;
    longest = std::max(longest, sjis.size());
  }
  EXPECT_EQ(longest, 122u);
}

TEST(MessageTextTableTest, CodeIsTheStatusAsPassedInLowerCase) {
  EXPECT_EQ(FormatStatusMessage(0x20014A37), General("20014a37"));
  EXPECT_TRUE(FormatStatusMessage(0x20016100).ends_with("\r\n\r\n  コード（0x20016100）"));
  EXPECT_EQ(FormatStatusMessage(0), "");
  EXPECT_EQ(FormatStatusMessage(0x2031F001), "");
}

} // namespace
