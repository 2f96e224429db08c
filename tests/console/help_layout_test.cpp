/*
 * Checks how help text is broken into lines for a given display width. Each case hands one text
 * and a width to console::FitHelp and compares the whole list of lines, so the indent of a
 * continued line counts as much as the place of the break.
 */
#include "framework/console/help_layout.h"
#include "framework/console/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

struct Case {
  const char* name;
  const char* text;
  // Display columns, of which a full-width character takes two. 0 stands for an unknown width: the
  // text is then split at its newlines only.
  std::size_t columns;
  std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FitHelp : public ::testing::TestWithParam<Case> {};

TEST_P(FitHelp, BreaksLikeTheBoxesAndHangsUnderTheDescription) {
  const Case& c = GetParam();
  EXPECT_EQ(console::FitHelp(c.text, c.columns), c.lines);
}

// The hang depends on the room left. A description that starts after 22 columns keeps 18 at width
// 40, nine full-width characters a line, and its rest hangs under it. At width 30 only 8 would be
// left, so the rest hangs at four.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitHelp,
    ::testing::Values(
        Case{"unknown_width_keeps_the_text",
             "  -h, --help          この説明を表示して終了する\n\n本文\n",
             0,
             {"  -h, --help          この説明を表示して終了する", "", "本文"}},
        Case{"a_line_that_fits_stays",
             "  -h, --help          この説明を表示して終了する",
             48,
             {"  -h, --help          この説明を表示して終了する"}},
        Case{"an_option_hangs_under_its_description",
             "  -V, --version       ツールと搭載ファームウェアのバージョンを表示して終了する",
             40,
             {"  -V, --version       ツールと搭載ファー", "                      ムウェアのバージョ",
              "                      ンを表示して終了す", "                      る"}},
        Case{"a_usage_hangs_after_its_command",
             "使い方: rv38-update-cli [--accept-terms] [--yes] [--json] [--list]",
             48,
             {"使い方: rv38-update-cli [--accept-terms] [--yes]",
              "                        [--json] [--list]"}},
        Case{"too_narrow_to_hang_there_hangs_at_four",
             "  -V, --version       ツールと搭載ファームウェアのバージョンを表示",
             30,
             // ョ does not begin a line: ジ goes along.
             {"  -V, --version       ツールと", "    搭載ファームウェアのバー", "    ジョンを表示"}},
        Case{"a_deep_line_too_narrow_starts_at_four",
             "                      スキャナの USB ベンダー ID",
             30,
             {"    スキャナの USB ベンダー ID"}},
        Case{"prose_wraps_to_the_margin_never_before_a_closing_mark",
             "使われる値とその出所は、--version で分かります。",
             22,
             {"使われる値とその出所", "は、--version で分かり", "ます。"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
