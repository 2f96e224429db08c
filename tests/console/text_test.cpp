/*
 * Pins the console's text helpers by comparing what they return for fixed inputs: JSON escaping,
 * text made fit for a terminal, display width, padding, wrapping and half-width folding. Widths
 * are counted in terminal columns, not bytes or characters, and the wrapping tests measure their
 * pieces with the same width function. The tests share no state and can run in any order.
 */
#include "framework/console/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::DisplayWidth;
using console::JsonString;
using console::TerminalText;

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  // DEL is escaped too, although JSON would allow it raw. Malformed input gives one U+FFFD per bad
  // byte, so the cut-off pair E3 82 yields two, while the 0x41 after the stray 0x83 survives as
  // "A".
  const Case cases[] = {
      {"", R"("")"},
      {"アップデート", R"("アップデート")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"一\r\n二\n\t", R"("一\r\n二\n\t")"},
      {"\x1b[2J\x7f", R"("\u001b[2J\u007f")"},
      // Bytes that are not UTF-8 (a Shift-JIS lead byte, a lone trail byte,
      // a cut-off sequence, an overlong form) become U+FFFD.
      {"V\x83\x41", "\"V\xEF\xBF\xBD"
                    "A\""},
      {"\x80", "\"\xEF\xBF\xBD\""},
      {"\xE3\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      // Bidirectional controls are escaped: the value stays, a line shown
      // on a terminal is not reordered.
      {"a\u202Eexe.txt\u2066", R"("a\u202eexe.txt\u2066")"},
      {"\u200F\u061C", R"("\u200f\u061c")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.in), c.out) << c.in;
  }
}

TEST(TerminalText, TurnsLineEndsIntoFeedsAndDefusesControls) {
  EXPECT_EQ(TerminalText("一\r\n二\r三\n"), "一\n二\n三\n");
  // ESC and BEL each become "?", so the title sequence is shown as plain text; the lone byte 9B is
  // not UTF-8 and becomes U+FFFD instead.
  EXPECT_EQ(TerminalText("V1\x1b]0;x\x07 \x9b"), "V1?]0;x? \xEF\xBF\xBD");
  EXPECT_EQ(TerminalText("\xC2\x9B"
                         "ok"),
            "?ok"); // C1 control as UTF-8
  EXPECT_EQ(TerminalText("S/N \u202E1234"), "S/N ?1234");
}

TEST(DisplayWidth, CountsWideCharactersTwice) {
  EXPECT_EQ(DisplayWidth(""), 0u);
  EXPECT_EQ(DisplayWidth("V16 "), 4u);
  // Nine wide characters at two columns each give 18; below, three ASCII letters and four wide
  // characters give 3 + 8 = 11.
  EXPECT_EQ(DisplayWidth("ファームウェア１："), 18u);
  EXPECT_EQ(DisplayWidth("ＵＳＢケーブル"), 14u);
  EXPECT_EQ(DisplayWidth("USBケーブル"), 11u);
  // Padding counts columns: the one wide character fills two of four, so two spaces follow. Text
  // already wider comes back uncut.
  EXPECT_EQ(console::PadRight("前", 4), "前  ");
  EXPECT_EQ(console::PadRight("長いテキスト", 4), "長いテキスト");
}

struct WrapCase {
  const char* name;
  const char* line;
  std::size_t width;
  std::vector<std::string> pieces;
};

TEST(Text, WrapCutsOnlyBetweenCharactersAndKeepsWhatFits) {
  // Width 0 means no limit. Where closing punctuation would start a piece, the character before it
  // moves down too: at width 6 "あいう" would fit, but "。" must not lead, so the cut falls after "い".
  const WrapCase cases[] = {
      {"fits_stays_whole", "ファームウェア", 14, {"ファームウェア"}},
      {"unlimited", "ファームウェア", 0, {"ファームウェア"}},
      {"wide_characters_never_split", "あいうえお", 5, {"あい", "うえ", "お"}},
      {"closing_punctuation_stays_behind", "あいう。えお", 6, {"あい", "う。え", "お"}},
      {"ascii_anywhere", "a bcdefghij", 8, {"a bcdefg", "hij"}},
      {"wider_than_the_width_still_moves_on", "あい", 1, {"あ", "い"}},
      {"mixed", "コード（0x2031000f）", 12, {"コード（0x20", "31000f）"}},
      {"closing_bracket_takes_a_character_along", "あいうえ）", 8, {"あいう", "え）"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(console::Wrap(c.line, c.width), c.pieces) << c.name;
    for (const std::string& piece : console::Wrap(c.line, c.width)) {
      // Width 0 sets no bound, and at width 1 a piece holding one wide character is two columns
      // wide.
      if (c.width > 1) {
        EXPECT_LE(console::DisplayWidth(piece), c.width) << c.name;
      }
    }
  }
}

TEST(Text, WrapLinesKeepsEmptyLinesAndUnixLineEndsMakeLf) {
  EXPECT_EQ(console::WrapLines("あいう\n\nえ", 4), (std::vector<std::string>{"あい", "う", "", "え"}));
  EXPECT_EQ(console::UnixLineEnds("a\r\nb\rc\n"), "a\nb\nc\n");
}

TEST(Text, HalfWidthTurnsFullWidthAsciiAndTheIdeographicSpaceOnly) {
  const struct {
    const char* typed;
    const char* folded;
  } cases[] = {
      {"ＯＫ", "OK"},
      {"１", "1"},
      {"　ｙｅｓ　", " yes "},
      {"！～", "!~"},               // both ends of the full-width block
      {"キャンセル", "キャンセル"}, // other wide characters stay
      {"ok", "ok"},
      {"\xEF\xBC", "\xEF\xBC"}, // a cut sequence is left as it came
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::HalfWidth(c.typed), c.folded) << c.typed;
  }
}

} // namespace
