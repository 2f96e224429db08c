#include "platform/utf8_tail.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace {

struct Case {
  const char* name;
  std::string_view text;
  std::size_t held;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8TailTest : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8TailTest, HoldsOnlyASequenceStillMissingItsRest) {
  EXPECT_EQ(platform::Utf8IncompleteTail(GetParam().text), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8TailTest,
    ::testing::Values(Case{"Empty", "", 0}, Case{"Ascii", "status 0\n", 0},
                      Case{"WholeKana", "\xE3\x81\x82", 0},     // あ
                      Case{"KanaLeadOnly", "ok \xE3", 1},       // あ cut after 1 byte
                      Case{"KanaTwoOfThree", "ok \xE3\x81", 2}, // あ cut after 2 bytes
                      Case{"TwoByteCut", "\xC3", 1},            // é cut
                      Case{"WholeTwoByte", "\xC3\xA9", 0},
                      Case{"FourByteThreeOfFour", "\xF0\x9F\x98", 3}, // emoji cut after 3
                      Case{"WholeFourByte", "\xF0\x9F\x98\x80", 0},
                      Case{"StrayContinuationNotHeld", "a\x81\x81\x81", 0},
                      Case{"NeverALeadByteNotHeld", "a\xFF", 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A writer that flushes whatever the caller hands it, cut anywhere, sends
// only whole characters and, once the text ends, all of it.
TEST(Utf8TailSplitTest, EveryCutOfJapaneseTextYieldsWholeCharacters) {
  const std::string text = "アップデートは正常に終了しました。V16 /E397\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string pending = text.substr(0, cut);
    const std::size_t ready = pending.size() - platform::Utf8IncompleteTail(pending);
    const std::string first = pending.substr(0, ready);
    pending.erase(0, ready);
    pending += text.substr(cut);
    EXPECT_EQ(platform::Utf8IncompleteTail(pending), 0U) << "cut at " << cut;
    EXPECT_EQ(first + pending, text);
    // The first part ends on a character boundary: the byte after it is no continuation.
    if (ready < text.size()) {
      EXPECT_NE(static_cast<unsigned char>(text[ready]) & 0xC0, 0x80) << "cut at " << cut;
    }
  }
}

} // namespace
