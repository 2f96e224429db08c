/*
 * Pins down how a firmware image is cut into lines and how those lines become commands. SplitAll
 * drives ImageLines to its end and gathers each line with the offset behind it; LineProgress is
 * then tried with offsets of that kind, one past the end included. The command tests compare the
 * bytes left in a CommandBuffer, and FindOverlongLine has to agree with BuildFdCommand that 252
 * characters is the longest line.
 */
#include "update/fd_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace update {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Split {
  std::vector<std::string> lines;
  std::vector<std::size_t> offsets;
};

Split SplitAll(std::string_view image) {
  Split s;
  ImageLines lines(image);
  int expectedNumber = 1;
  while (const auto line = lines.Next()) {
    EXPECT_EQ(lines.number(), expectedNumber++);
    s.lines.emplace_back(*line);
    // Taken after Next(), so it is the position behind the line's CR LF. Two bytes are counted
    // even where the CR LF is missing: "S1AB\r\nS9030000FC" has 16 bytes, yet its last offset is 6
    // + 10 + 2 = 18.
    s.offsets.push_back(lines.offset());
  }
  return s;
}

TEST(ImageLinesTest, SplitsAtEveryCrLfAndSendsTheLastLineToTheEnd) {
  const struct {
    const char* name;
    std::string image;
    std::vector<std::string> lines;
    std::vector<std::size_t> offsets;
  } cases[] = {
      {"every line ended", "S1AB\r\nS9\r\n", {"S1AB", "S9"}, {6, 10}},
      {"last line without CR LF", "S1AB\r\nS9030000FC", {"S1AB", "S9030000FC"}, {6, 18}},
      {"single line without CR LF", "AB", {"AB"}, {4}},
      {"empty line", "\r\nS9\r\n", {"", "S9"}, {2, 6}},
      {"lone CR and LF stay in the line", "A\rB\nC\r\n", {"A\rB\nC"}, {7}},
      // The loop goes on while offset < size - 1: one byte after the last CR LF is left.
      {"one trailing byte", "S1\r\nX", {"S1"}, {4}},
      {"two trailing bytes", "S1\r\nXY", {"S1", "XY"}, {4, 8}},
      {"only CR LF", "\r\n", {""}, {2}},
  };
  for (const auto& c : cases) {
    const Split s = SplitAll(c.image);
    EXPECT_EQ(s.lines, c.lines) << c.name;
    EXPECT_EQ(s.offsets, c.offsets) << c.name;
  }
}

TEST(ImageLinesTest, OneByteOrEmptyImageHasNoLines) {
  for (std::string_view image : {std::string_view("S"), std::string_view()}) {
    ImageLines lines(image);
    EXPECT_FALSE(lines.Next().has_value()) << image.size();
    EXPECT_EQ(lines.number(), 0);
  }
}

// Compares addresses, not text: the lines are views, so the image must outlive them. The second
// starts at 4, behind two characters and the CR LF.
TEST(ImageLinesTest, LinesLieInsideTheImage) {
  const std::string image = "S1\r\nS2\r\n";
  ImageLines lines(image);
  const auto first = lines.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data(), image.data());
  const auto second = lines.Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data(), image.data() + 4);
}

// "FD", 13 characters and one CR would make 16 bytes, so a second CR brings the command to 17. A
// line of 14 reaches 17 with a single CR.
TEST(BuildFdCommandTest, AddsOneCrOrTwoWhenTheCommandWouldBeSixteenBytes) {
  const struct {
    std::size_t lineLength;
    std::size_t commandLength;
    bool secondCr;
  } cases[] = {
      {0, 3, false},   {12, 15, false},   {13, 17, true},    {14, 17, false},
      {15, 18, false}, {140, 143, false}, {251, 254, false}, {252, 255, false},
  };
  for (const auto& c : cases) {
    const std::string line(c.lineLength, 'A');
    CommandBuffer buffer;
    // The filler shows that the '\0' behind the command was written by BuildFdCommand and was not
    // there before.
    buffer.fill('#');
    const std::size_t length = BuildFdCommand(line, buffer);
    ASSERT_EQ(length, c.commandLength) << c.lineLength;
    const std::string expected = "FD" + line + (c.secondCr ? "\r\r" : "\r");
    EXPECT_EQ(std::string(buffer.data(), length), expected) << c.lineLength;
    EXPECT_EQ(buffer[length], '\0') << c.lineLength;
  }
}

TEST(BuildFdCommandTest, RefusesALineThatDoesNotFitTheBuffer) {
  // 253 is the first length refused: a line of 252 gives a command of 255 bytes, and 256 with its
  // '\0'.
  for (std::size_t n : {253u, 254u, 1000u}) {
    CommandBuffer buffer;
    buffer.fill('#');
    EXPECT_EQ(BuildFdCommand(std::string(n, 'A'), buffer), 0u) << n;
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#') << "nothing written beyond the emptied start";
  }
}

TEST(BuildPdCommandTest, NamesTheFirmwareFromZero) {
  CommandBuffer buffer;
  ASSERT_EQ(BuildPdCommand(1, buffer), 3u);
  EXPECT_STREQ(buffer.data(), "PD0");
  ASSERT_EQ(BuildPdCommand(2, buffer), 3u);
  EXPECT_STREQ(buffer.data(), "PD1");
}

TEST(FindOverlongLineTest, NamesTheFirstLineLongerThan252) {
  const std::string ok(252, 'A');
  const std::string overlong(253, 'B');
  EXPECT_FALSE(FindOverlongLine("S1\r\n" + ok + "\r\nS9\r\n"));
  const auto found = FindOverlongLine("S1\r\n" + ok + "\r\n" + overlong + "\r\n" + overlong);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->number, 3);
  EXPECT_EQ(found->length, 253u);
  // The last line without CR LF counts too.
  const auto last = FindOverlongLine("S1\r\n" + overlong);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->number, 2);
  // A one-byte image sends no line at all.
  EXPECT_FALSE(FindOverlongLine("S"));
}

TEST(LineProgressTest, TruncatesAndNeverPassesTheEnd) {
  EXPECT_EQ(LineProgress(0, 10), 0u);
  EXPECT_EQ(LineProgress(6, 18), 33u);
  EXPECT_EQ(LineProgress(18, 18), 100u);
  EXPECT_EQ(LineProgress(20, 18), 100u); // last line without CR LF
  // The largest carried image: no overflow on the way.
  EXPECT_EQ(LineProgress(581718, 581720), 99u);
  // Times 100 this no longer fits 32 bits, so a product kept in 32 bits would give a wrong
  // percentage.
  EXPECT_EQ(LineProgress(std::size_t{0xFFFFFFFF}, std::size_t{0xFFFFFFFF}), 100u);
}

} // namespace
} // namespace update
