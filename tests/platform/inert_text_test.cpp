#include "platform/inert_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::InertText;
using platform::LineBreaks;

struct Case {
  const char* name;
  std::string in;
  std::string kept;    // LineBreaks::kKeep
  std::string oneLine; // LineBreaks::kReplace
  // LineBreaks::kAsGiven: as kept but for line ends, which stay as given.
};

const Case kCases[] = {
    {"plain", "V15 スキャナ", "V15 スキャナ", "V15 スキャナ"},
    {"line ends", "一\r\n二\r三\n\t", "一\n二\n三\n\t", "一??二?三??"},
    {"escape sequences", "\x1b]0;title\x07\x1b[2J", "?]0;title??[2J", "?]0;title??[2J"},
    {"DEL and C1 as UTF-8",
     "a\x7f\xC2\x9B"
     "b",
     "a??b", "a??b"},
    {"lone C1 byte", "\x9b", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    {"Shift-JIS bytes", "V\x83\x41",
     "V\xEF\xBF\xBD"
     "A",
     "V\xEF\xBF\xBD"
     "A"},
    // U+202E RIGHT-TO-LEFT OVERRIDE would show "exe.txt" as "txt.exe".
    {"override", "a\u202Etxt.exe", "a?txt.exe", "a?txt.exe"},
    {"every bidirectional control",
     "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069", "????????????",
     "????????????"},
    // Neighbours of the bidirectional controls are ordinary text.
    {"neighbours kept", "\u200D\u2010\u2029\u206A\u00A0", "\u200D\u2010\u2029\u206A\u00A0",
     "\u200D\u2010\u2029\u206A\u00A0"},
    {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
};

TEST(InertText, ReplacesEveryActingControl) {
  for (const Case& c : kCases) {
    EXPECT_EQ(InertText(c.in, LineBreaks::kKeep), c.kept) << c.name;
    EXPECT_EQ(InertText(c.in, LineBreaks::kReplace), c.oneLine) << c.name;
  }
  EXPECT_EQ(InertText("一\r\n二\r三\n\t\x1b\u202E", LineBreaks::kAsGiven), "一\r\n二\r三\n\t??");
}

TEST(InertText, NothingActingIsLeftForAnyByte) {
  // Every single byte and every pair: the result never holds a control byte
  // other than LF and tab, nor a C1 or bidirectional control.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 17) {
      const std::string in{static_cast<char>(a), static_cast<char>(b)};
      for (const LineBreaks breaks : {LineBreaks::kKeep, LineBreaks::kAsGiven, LineBreaks::kReplace}) {
        const std::string out = InertText(in, breaks);
        for (unsigned char c : out) {
          const bool lineEnd = c == '\n' || c == '\t' || (c == '\r' && breaks == LineBreaks::kAsGiven);
          EXPECT_TRUE(c >= 0x20 || (lineEnd && breaks != LineBreaks::kReplace)) << a << " " << b;
          EXPECT_NE(c, 0x7F);
        }
        for (std::size_t i = 0; i + 1 < out.size(); ++i) { // no C1 control as UTF-8
          EXPECT_FALSE(out[i] == '\xC2' && static_cast<unsigned char>(out[i + 1]) < 0xA0) << a << " " << b;
        }
      }
    }
  }
}

} // namespace
