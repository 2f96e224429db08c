#include "framework/line_wrap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// One unit per character (a UTF-8 lead byte or an ASCII byte), as a
// monospaced font would measure; combining marks take no room.
int Characters(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) == 0x80) {
      continue;
    }
    if (b == 0xE3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x82 &&
        (static_cast<unsigned char>(s[i + 2]) == 0x99 || static_cast<unsigned char>(s[i + 2]) == 0x9A)) {
      continue;
    }
    ++n;
  }
  return n;
}

std::vector<std::string> Wrap(const char* text, int width) {
  return WrapLines(text, width, Characters);
}

TEST(WrapLinesTest, LinesThatFitStayWhole) {
  EXPECT_THAT(
      Wrap("スキャナは使用中です。\r\n他のアプリケーションで使用していないか確認してください。", 40),
      ElementsAre("スキャナは使用中です。", "他のアプリケーションで使用していないか確認してください。"));
  EXPECT_THAT(Wrap("一行目\n\n  コード（0x20210002）", 20),
              ElementsAre("一行目", "", "  コード（0x20210002）"));
  EXPECT_THAT(Wrap("", 10), ElementsAre(""));
  EXPECT_THAT(Wrap("ちょうど十文字の行です", 11), ElementsAre("ちょうど十文字の行です"));
}

TEST(WrapLinesTest, OnlyTheLineTooWideIsBroken) {
  EXPECT_THAT(Wrap("短い行\nこれは十文字を超える長い行です\n次", 10),
              ElementsAre("短い行", "これは十文字を超える", "長い行です", "次"));
}

TEST(WrapLinesTest, BreaksAtCharactersNeverInsideOne) {
  // A decomposed が (か + U+3099) and a four-byte character stay whole.
  const std::string text = "あいうか\xE3\x82\x99\xF0\x9F\x98\x80えお";
  const auto lines = WrapLines(text, 4, Characters);
  EXPECT_THAT(lines, ElementsAre("あいうか\xE3\x82\x99", "\xF0\x9F\x98\x80えお"));
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
  }
  EXPECT_EQ(joined, text); // nothing lost
}

TEST(WrapLinesTest, AClosingMarkDoesNotStartALine) {
  // "。" would start the second line: it takes the character before it along.
  EXPECT_THAT(Wrap("ください。", 4), ElementsAre("くださ", "い。"));
  EXPECT_THAT(Wrap("abc,def", 3), ElementsAre("ab", "c,d", "ef"));
}

TEST(WrapLinesTest, NarrowerThanOneCharacterStillMovesOn) {
  EXPECT_THAT(Wrap("あいう", 0), ElementsAre("あ", "い", "う"));
  EXPECT_THAT(Wrap("。。", 1), ElementsAre("。", "。"));
}

TEST(WrapLinesTest, EveryLineEndingCounts) {
  EXPECT_THAT(Wrap("a\r\nb\rc\nd", 5), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(Wrap("a\n", 5), ElementsAre("a", ""));
}

} // namespace
