/*
 * Pins down what the JSON reader accepts and what it hands back. One parameterised test feeds it a
 * table of texts and expects no value for them; the plain tests look into a parsed object by
 * position, name and kind, try the limits of 32-bit numbers, and send strings through JsonString
 * and back.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

struct Refused {
  const char* name;
  std::string_view text;
};

// GoogleTest finds this overload through the argument's namespace, so a failing case prints its
// name and not the bytes of the struct.
void PrintTo(const Refused& c, std::ostream* os) {
  *os << c.name;
}

class JsonRefusedTest : public ::testing::TestWithParam<Refused> {};

// A damaged line of a file is skipped, never half read.
TEST_P(JsonRefusedTest, IsNotJson) {
  EXPECT_FALSE(platform::ParseJson(GetParam().text).has_value());
}

// The last argument turns the name of a case into the name of its test, so names must be unique
// and hold letters and digits only. 1e999 fits the JSON grammar but lies beyond the range of a
// double.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonRefusedTest,
    ::testing::Values(Refused{"Empty", ""}, Refused{"CutShort", R"({"a":"b)"},
                      Refused{"NoValue", R"({"a":})"}, Refused{"TrailingComma", R"({"a":1,})"},
                      Refused{"Garbage", "\x01\x02\xff"}, Refused{"TwoValues", R"({} {})"},
                      Refused{"RawControl", "\"a\x01\""}, Refused{"BadEscape", R"("\x")"},
                      Refused{"ShortUnicode", R"("\u12")"}, Refused{"NameNotString", R"({a:1})"},
                      Refused{"BareMinus", "-"}, Refused{"Infinite", "1e999"},
                      Refused{"TooDeep", "[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(JsonTest, ReadsMembersInOrderWithTheirKinds) {
  const auto value =
      platform::ParseJson(R"( {"s":"V15 ","n":540090625,"t":true,"z":null,"o":{"x":"y"},"a":[1,"2"]} )");
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->members.size(), 6u);
  EXPECT_EQ(value->members[0].first, "s");
  EXPECT_EQ(value->TextOf("s"), "V15 ");
  EXPECT_EQ(value->Uint32Of("n"), 540090625u);
  EXPECT_TRUE(value->Find("t")->boolean);
  EXPECT_EQ(value->Find("z")->kind, platform::JsonValue::Kind::Null);
  EXPECT_EQ(value->Find("o")->TextOf("x"), "y");
  EXPECT_EQ(value->Find("a")->items.size(), 2u);
  // A missing member reads as empty text, so TextOf alone cannot tell it from a member that is
  // there and empty; Find is for that.
  EXPECT_EQ(value->TextOf("missing"), "");
  EXPECT_EQ(value->TextOf("n"), ""); // not a text
}

// 4294967296 is 2 to the power of 32, one more than 32 bits hold; 4294967295 is the largest value
// taken.
TEST(JsonTest, StatusesOutsideThirtyTwoBitsAreNotTaken) {
  const auto value = platform::ParseJson(R"({"big":4294967296,"neg":-1,"half":1.5,"max":4294967295})");
  ASSERT_TRUE(value.has_value());
  EXPECT_FALSE(value->Uint32Of("big").has_value());
  EXPECT_FALSE(value->Uint32Of("neg").has_value());
  EXPECT_FALSE(value->Uint32Of("half").has_value());
  EXPECT_EQ(value->Uint32Of("max"), 4294967295u);
}

// What JsonString writes, ParseJson reads back: Japanese, quotes, control
// bytes; bytes that are not UTF-8 come back as U+FFFD.
TEST(JsonTest, StringsComeBackAsWritten) {
  for (const std::string& text : {std::string("アップデート\"完了\"\\\r\n\t"), std::string("\x1b[31m\x7f", 6),
                                  std::string("😀 /dev/bus/usb/001/004")}) {
    const auto value = platform::ParseJson(platform::JsonString(text));
    ASSERT_TRUE(value.has_value()) << platform::JsonString(text);
    EXPECT_EQ(value->text, text);
  }
  EXPECT_EQ(platform::ParseJson(platform::JsonString("a\xff"))->text, "a\xEF\xBF\xBD");
  EXPECT_EQ(platform::ParseJson(R"("\ud83d\ude00 \u00e9 \ud800")")->text, "😀 é \xEF\xBF\xBD");
}

} // namespace
