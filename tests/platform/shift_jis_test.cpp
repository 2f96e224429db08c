/*
 * Checks ShiftJisToUtf8 against pairs of input bytes and expected UTF-8, then against a long text.
 * Bytes that cannot be decoded are expected to become U+FFFD, with the text around them kept.
 */
#include "platform/shift_jis.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The name also becomes the test's name, so it may hold just letters, digits and underscores. The
// texts are std::string so that a NUL can be part of them.
struct Case {
  const char* name;
  std::string sjis;
  std::string utf8;
};

// GoogleTest finds this by argument lookup and shows the name instead of the raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ShiftJisTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShiftJisTest, ConvertsToUtf8) {
  EXPECT_EQ(platform::ShiftJisToUtf8(GetParam().sjis), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShiftJisTest,
    ::testing::Values(Case{"Empty", "", ""}, Case{"AsciiAndLineEnds", "a\r\nb\r\n", "a\r\nb\r\n"},
                      Case{"Kanji", "\x93\xaf\x88\xd3\x82\xb7\x82\xe9", "同意する"},
                      Case{"FullWidthDigitAndSpace", "\x82\x51\x81\x40", "２　"},
                      // Code page 932 rather than plain Shift-JIS: wave dash and circled digit.
                      Case{"Cp932Extensions", "\x81\x60\x87\x40", "～①"},
                      Case{"HalfWidthKatakana", "\xb1\xb2", "ｱｲ"},
                      Case{"InvalidByteIsReplaced", "a\x80z", "a\xEF\xBF\xBDz"},
                      Case{"CutOffLeadByteAtTheEnd", "ab\x82", "ab\xEF\xBF\xBD"},
                      Case{"EmbeddedNulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// 5000 rounds make 30000 bytes in and 40000 out, so a character split at a buffer's edge would
// show up as a difference.
TEST(ShiftJisLongTest, ConvertsTextsLargerThanOneBuffer) {
  std::string sjis;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    sjis += "\x88\xc8\x8f\xe3\r\n"; // 以上
    utf8 += "以上\r\n";
  }
  EXPECT_EQ(platform::ShiftJisToUtf8(sjis), utf8);
}

} // namespace
