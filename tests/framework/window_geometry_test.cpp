#include "framework/window_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wingeo::CentredOn;
using wingeo::FittingFontPixelSize;
using wingeo::Point;
using wingeo::Rect;
using wingeo::Size;

struct CentreCase {
  const char* name;
  Size size;
  Rect target;
  Rect bounds;
  Point want;
};

class CentreTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreTest, CentresAndKeepsInside) {
  const CentreCase& c = GetParam();
  EXPECT_EQ(CentredOn(c.size, c.target, c.bounds), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentreTest,
    ::testing::Values(
        CentreCase{"OnTheScreen", {200, 100}, {0, 0, 800, 600}, {0, 0, 800, 600}, {300, 250}},
        CentreCase{"OnAnOwner", {200, 100}, {100, 50, 400, 300}, {0, 0, 800, 600}, {200, 150}},
        CentreCase{
            "OnAnOwnerAtTheEdgeStaysInside", {300, 200}, {600, 480, 200, 100}, {0, 0, 800, 600}, {500, 400}},
        CentreCase{"OnAnOwnerOffTheTopLeft", {300, 200}, {-100, -80, 100, 50}, {0, 24, 800, 576}, {0, 24}},
        CentreCase{
            "LargerThanTheAreaGoesToItsTopLeft", {900, 700}, {0, 0, 800, 600}, {10, 20, 800, 600}, {10, 20}},
        CentreCase{"AreaWithAPanel", {200, 100}, {0, 30, 800, 570}, {0, 30, 800, 570}, {300, 265}}),
    [](const ::testing::TestParamInfo<CentreCase>& info) { return std::string(info.param.name); });

// A dialog of 319 x 169 units whose base units follow the font the way a
// real font's do: width about half the pixel size, height about 4/3 of it,
// both rounded.
Size DialogAt(int px) {
  const int cx = (px + 1) / 2;
  const int cy = (px * 4 + 2) / 3;
  return Size{(319 * cx + 2) / 4 + 8, (169 * cy + 4) / 8 + 28};
}

TEST(FittingFontPixelSizeTest, KeepsTheFontWhenTheDialogFits) {
  EXPECT_EQ(FittingFontPixelSize(12, 7, Size{1024, 768}, DialogAt), 12);
  EXPECT_EQ(FittingFontPixelSize(12, 7, DialogAt(12), DialogAt), 12); // exactly
}

TEST(FittingFontPixelSizeTest, ShrinksToTheLargestSizeThatFits) {
  // 800 x 600 at twice the scale, a netbook, a screen short of height only.
  for (Size available : {Size{400, 300}, Size{512, 300}, Size{1024, 250}, Size{300, 600}}) {
    const int px = FittingFontPixelSize(12, 5, available, DialogAt);
    const Size got = DialogAt(px);
    EXPECT_LT(px, 12);
    EXPECT_LE(got.width, available.width) << px;
    EXPECT_LE(got.height, available.height) << px;
    const Size bigger = DialogAt(px + 1);
    EXPECT_TRUE(bigger.width > available.width || bigger.height > available.height) << px;
  }
}

TEST(FittingFontPixelSizeTest, NeverBelowTheMinimum) {
  EXPECT_EQ(FittingFontPixelSize(12, 7, Size{100, 60}, DialogAt), 7);
  EXPECT_EQ(FittingFontPixelSize(6, 7, Size{100, 60}, DialogAt), 6); // already smaller: left alone
}

TEST(FittingFontPixelSizeTest, ALayoutThatDoesNotShrinkInProportion) {
  // Height jumps at 10 px: the first guess from the scale is too large.
  auto steps = [](int px) { return Size{px * 40, px >= 10 ? 600 : 400}; };
  EXPECT_EQ(FittingFontPixelSize(12, 4, Size{1000, 500}, steps), 9);
}

} // namespace
