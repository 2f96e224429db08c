#include "resources/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextsFillTest, NumberedPlacesTakeTheirValues) {
  const struct {
    const char* text;
    std::initializer_list<std::string_view> values;
    std::string filled;
  } cases[] = {
      {"「{1}」は 1、「{2}」は 2（「{2}」）",
       {"同意する", "同意しない"},
       "「同意する」は 1、「同意しない」は 2（「同意しない」）"},
      {"no places", {"x"}, "no places"},
      // A value is not searched again, and a number without a value stays.
      {"{1}", {"{2}", "y"}, "{2}"},
      {"{1} {3}", {"a"}, "a {3}"},
      // Not places: braces without one digit from 1 to 9 between them.
      {"{0} {12} {x} {", {"a"}, "{0} {12} {x} {"},
      {"--{1}'", {""}, "--'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::Fill(c.text, c.values), c.filled) << c.text;
  }
}

} // namespace
