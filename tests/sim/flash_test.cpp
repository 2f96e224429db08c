/*
 * Checks the simulated 256 KiB flash: the word sum it computes, the sum stored in its last two
 * bytes, the version text and the bounds of writes, partly against a reference image from
 * MakeImage.
 */
#include "sim/flash.h"

#include "sim/simulator.h"
#include "tests/sim/support/image.h"

#include <gtest/gtest.h>

namespace {

TEST(Flash, ErasedFlashSumsToOne) {
  // 0x1FFFF words of 0xFFFF, modulo 65536.
  sim::Flash flash;
  // Each 0xFFFF counts as -1 here, and -131071 modulo 65536 is 1.
  EXPECT_EQ(flash.ComputeSum(), 0x0001);
  EXPECT_EQ(flash.StoredSum(), 0xFFFF);
  EXPECT_EQ(flash.VersionText(), std::string(4, '\xFF'));
}

TEST(Flash, SumIsOverBigEndianWordsBelowTheSumWord) {
  sim::Flash flash;
  std::vector<std::uint8_t> zeros(sim::kFlashSize, 0);
  ASSERT_TRUE(flash.Write(0, zeros));
  const std::uint8_t word[] = {0x12, 0x34};
  ASSERT_TRUE(flash.Write(0x100, word));
  const std::uint8_t last[] = {0x00, 0x01, 0xAB, 0xCD}; // 0x03FFFC..0x03FFFF
  ASSERT_TRUE(flash.Write(0x3FFFC, last));
  // 0x1234 + 0x0001; with 0xABCD added it would be 0xBE02.
  EXPECT_EQ(flash.ComputeSum(), 0x1235); // the sum word itself is not summed
  EXPECT_EQ(flash.StoredSum(), 0xABCD);
}

TEST(Flash, SumWrapsModulo65536) {
  const auto image = tq::test::MakeImage("V16 ", {{0x1000, 0x8000}});
  sim::Flash flash;
  ASSERT_TRUE(flash.Write(0, image.flash));
  EXPECT_EQ(flash.ComputeSum(), image.sum);
  EXPECT_EQ(flash.StoredSum(), image.sum);
  EXPECT_EQ(flash.VersionText(), "V16 ");
}

TEST(Flash, RefusesWritesLeavingTheFlash) {
  sim::Flash flash;
  const std::uint8_t two[] = {1, 2};
  EXPECT_TRUE(flash.Write(0x3FFFE, two));
  EXPECT_FALSE(flash.Write(0x3FFFF, two));
  EXPECT_FALSE(flash.Write(0x40000, two));
  // Address plus size wraps to 1 in 32 bits, so a bound checked on that sum alone would let this
  // write through.
  EXPECT_FALSE(flash.Write(0xFFFFFFFF, two));
  // The first write left 2 here; a second one done in part would have put 1.
  EXPECT_EQ(flash.Bytes()[0x3FFFF], 2); // the refused writes changed nothing
}

TEST(Flash, SumTextIsFourUpperCaseDigits) {
  EXPECT_EQ(sim::SumText(0xe397), "E397");
  EXPECT_EQ(sim::SumText(0x0001), "0001");
}

} // namespace
