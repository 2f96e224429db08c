#include "framework/console/text.h"

#include <gtest/gtest.h>

namespace {

using console::DisplayWidth;
using console::JsonString;
using console::TerminalText;

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.in), c.out) << c.in;
  }
}

TEST(TerminalText, TurnsLineEndsIntoFeedsAndDefusesControls) {
  EXPECT_EQ(TerminalText("一\r\n二\r三\n"), "一\n二\n三\n");
  EXPECT_EQ(TerminalText("V1\x1b]0;x\x07 \x9b"), "V1?]0;x? \xEF\xBF\xBD");
  EXPECT_EQ(TerminalText("\xC2\x9B"
                         "ok"),
            "?ok"); // C1 control as UTF-8
}

TEST(DisplayWidth, CountsWideCharactersTwice) {
  EXPECT_EQ(DisplayWidth(""), 0u);
  EXPECT_EQ(DisplayWidth("V16 "), 4u);
  EXPECT_EQ(DisplayWidth("ファームウェア１："), 18u);
  EXPECT_EQ(DisplayWidth("ＵＳＢケーブル"), 14u);
  EXPECT_EQ(DisplayWidth("USBケーブル"), 11u);
  EXPECT_EQ(console::PadRight("前", 4), "前  ");
  EXPECT_EQ(console::PadRight("長いテキスト", 4), "長いテキスト");
}

} // namespace
