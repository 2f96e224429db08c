/*
 * Pins down how a status code becomes what the user is told. DescribeStatus pairs a status with a
 * category, a caption and a text, while FormatStatusMessage yields the text alone; both are run
 * against literal codes. FilterResponseStatus is checked separately, since it decides which
 * scanner answers still count as failures. The remaining tests sweep StatusMessageTable and
 * MessageTextTable, so a new row is covered without adding a case here.
 */
#include "diag/messages.h"
#include "tests/update/support/texts.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The value says what to show; showing it is the caller's.
TEST(DescribeStatusTest, TextCaptionCategoryAndWhetherThereIsABox) {
  const struct {
    TqStatus status;
    MessageCategory category;
    std::string text; // empty: no box
  } cases[] = {
      {0, MessageCategory::Plain, ""},
      {0x2031F001, MessageCategory::Warning, ""},
      {0x20016500, MessageCategory::Plain,
       "前面カバーが開いています。\r\n原稿が挟まっていないことを確認し前面カバーを閉じてください。"},
      {0x20014A37, MessageCategory::Error, tq::test::texts::GeneralError("0x20014a37")},
      {0x20015141, MessageCategory::Information,
       "原稿がスキャナ内で詰まりました。\r\n前面カバーを開き原稿を取り除いてください。\r\n\r\n  "
       "コード（0x20015141）"},
      {TQIO_STS_USED_DEVICE, MessageCategory::Error,
       "スキャナは使用中です。\r\n他のアプリケーションで使用していないか確認してください。"},
      {0x20420001, MessageCategory::Error, tq::test::texts::GeneralError("0x20420001")},
  };
  for (const auto& c : cases) {
    // Device rows end in 00, yet 0x20015141 must come back as Information rather than the default
    // Error, and its text must show the full code, 41 included.
    const StatusMessage message = DescribeStatus(c.status);
    EXPECT_EQ(message.category, c.category) << std::hex << c.status;
    EXPECT_EQ(message.text, c.text) << std::hex << c.status;
    EXPECT_EQ(message.HasBox(), !c.text.empty()) << std::hex << c.status;
    EXPECT_STREQ(message.caption, "Vistoria W ファームウェア アップデートツール");
  }
}

// Only the third byte decides for a scanner answer: 0x20015141 has 51 there and becomes 0, while
// 0x20014AFF has 4A ('J') and passes unchanged. 0x20024A00 and 0x1001504A lack the 0x2001 upper
// half, so they pass whatever their other bytes are.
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
    // Device rows are tried bare and with a second character, so 0x20016500 is also filtered as
    // 0x20016537. Other rows are complete codes, and OR-ing bits into them would make a different
    // status.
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
    // Each message number equals its index, so a row's number can select its text directly.
    EXPECT_EQ(MessageTextTable[i].message, i);
  }
  // Rows stay below 16, which leaves message 16 to the default alone.
  EXPECT_EQ(kDefaultStatusMessage.message, 16u);
  EXPECT_EQ(kDefaultStatusMessage.category, MessageCategory::Error);
}

std::string ToShiftJis(const std::string& utf8) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP932 converter";
    return {};
  }
  // Twice the UTF-8 size plus 16 leaves ample room, as these texts shrink in CP932: a kana takes
  // three bytes in UTF-8 and two here.
  std::string out(utf8.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(utf8.data());
  std::size_t srcLeft = utf8.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  ::iconv_close(cd);
  EXPECT_NE(rc, static_cast<std::size_t>(-1)) << utf8;
  // iconv lowers dstLeft by what it wrote, so this cuts the unused end. After a failed conversion
  // only the part converted so far is returned.
  out.resize(out.size() - dstLeft);
  return out;
}

// Every box text, formatted with the widest code, fits the 256-byte buffer
// in Shift-JIS; the longest takes 122 bytes.
TEST(MessageTextTableTest, FormattedTextsFit256BytesInShiftJis) {
  std::size_t longest = 0;
  // No row uses the default message, so a status from outside the table is needed to measure that
  // text too.
  std::vector<TqStatus> statuses{0xFFFFFFFF};
  for (const StatusMessageRow& row : StatusMessageTable) {
    statuses.push_back(row.status | (IsDeviceError(row.status) ? 0xFF : 0));
  }
  for (TqStatus status : statuses) {
    const std::string text = FormatStatusMessage(status);
    const std::string sjis = ToShiftJis(text);
    // Strictly below 256 leaves a byte for the terminating NUL, which size() does not count.
    EXPECT_LT(sjis.size(), 256u) << std::hex << status;
    longest = std::max(longest, sjis.size());
  }
  EXPECT_EQ(longest, 122u);
}

TEST(MessageTextTableTest, CodeIsTheStatusAsPassedInLowerCase) {
  EXPECT_EQ(FormatStatusMessage(0x20014A37), tq::test::texts::GeneralError("0x20014a37"));
  EXPECT_TRUE(FormatStatusMessage(0x20016100).ends_with("\r\n\r\n  コード（0x20016100）"));
  EXPECT_EQ(FormatStatusMessage(0), "");
  EXPECT_EQ(FormatStatusMessage(0x2031F001), "");
}

} // namespace
