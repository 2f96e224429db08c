/*
 * Checks that the carried images pass and that each kind of damage is reported as its own fault,
 * with a line number where one applies. An image is split by Lines, one or two records are
 * changed, and Join puts it together again for CheckImage. The faults lie in layers: record
 * checksum, sum word, target sum and digest. To reach a deeper layer a case repairs the ones above
 * it, mostly with WithRightChecksum.
 */
#include "tests/update/support/images.h"
#include "update/image_check.h"
#include "update/images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The check of a carried image against the real images and copies of them
// damaged one way each.
namespace tq::test {
namespace {

using update::ImageFault;
using update::ImageVerdict;

// Needs a text whose last line ends in CR LF, as the carried images do: the offset then lands
// exactly on the size and the loop stops.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t end = text.find("\r\n", offset);
    lines.emplace_back(text.substr(offset, end - offset));
    offset = end + 2;
  }
  return lines;
}

// The reverse of Lines: every line gets its CR LF back, so an undamaged image comes out as it went
// in.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// Byte 0 is the count byte, behind the "S" and the type digit; each byte takes two hex digits. In
// "S9030000FC" byte 0 is 03 and byte 3 the checksum FC.
unsigned ByteAt(const std::string& line, std::size_t i) {
  return static_cast<unsigned>(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16));
}

// The line with its checksum made right for what it now says.
std::string WithRightChecksum(std::string line) {
  const std::size_t bytes = (line.size() - 2) / 2;
  unsigned sum = 0;
  // Sums count, address and data but stops before the old checksum. For "S9030000FC" that is 3 + 0
  // + 0, and the inverted low byte of 3 is FC.
  for (std::size_t i = 0; i + 1 < bytes; ++i) {
    sum += ByteAt(line, i);
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", ~sum & 0xFFu);
  line.replace(line.size() - 2, 2, hex);
  return line;
}

// Another hex digit in place of the one at `pos`.
void ChangeDigit(std::string& line, std::size_t pos) {
  line[pos] = line[pos] == '0' ? '1' : '0';
}

// The data byte at `index` of a record raised by `delta`.
void AddToByte(std::string& line, std::size_t index, int delta) {
  char hex[3];
  // A negative delta wraps as unsigned, and the mask brings it back to one byte: 00 with -1
  // becomes FF. The record's checksum is left as it was.
  std::snprintf(hex, sizeof hex, "%02X", (ByteAt(line, index) + static_cast<unsigned>(delta)) & 0xFFu);
  line.replace(2 + 2 * index, 2, hex);
}

update::ImageExpectation Carried(int n) {
  return {n == 1 ? "E397" : "B073", update::BuiltImageDigest(n)};
}

TEST(ImageCheck, BothCarriedImagesAreWhole) {
  for (int n : {1, 2}) {
    const FirmwareImage image = FindFirmwareImage(n);
    ASSERT_TRUE(image.present());
    EXPECT_EQ(update::CheckCarriedImage(n), ImageVerdict{}) << n;
    // 3 - n swaps 1 and 2 for the check below.
    EXPECT_EQ(update::CheckImage(image.text(), Carried(n)), ImageVerdict{}) << n;
    // Each image is its own: the other's expectations refuse it.
    EXPECT_FALSE(update::CheckImage(image.text(), Carried(3 - n)).whole()) << n;
  }
}

// A line of 0 among the expected verdicts means either that the fault belongs to no line or that
// its line depends on the image's length; the loop fills in the latter.
TEST(ImageCheck, EachDamageIsNamedWithItsLine) {
  constexpr std::size_t kMiddle = 99; // line 100: a data record
  const struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    ImageVerdict expected;
  } cases[] = {
      {"one digit changed", [](auto& l) { ChangeDigit(l[kMiddle], 20); }, {ImageFault::RecordChecksum, 100}},
      {"record checksum wrong",
       [](auto& l) { ChangeDigit(l[kMiddle], l[kMiddle].size() - 1); },
       {ImageFault::RecordChecksum, 100}},
      {"digit changed, checksum made right",
       [](auto& l) {
         // With the record's own checksum repaired, the change is first noticed where the data is
         // added up against the sum word.
         ChangeDigit(l[kMiddle], 20);
         l[kMiddle] = WithRightChecksum(l[kMiddle]);
       },
       {ImageFault::SumWord, 0}},
      {"only the sum word changed",
       [](auto& l) {
         // The last line is the S8 record, so the last data record, which ends with the sum word,
         // is the one before it.
         std::string& last = l[l.size() - 2];
         AddToByte(last, (last.size() - 2) / 2 - 2, 1); // the sum word's low byte
         last = WithRightChecksum(last);
       },
       {ImageFault::SumWord, 0}},
      {"data and sum word changed alike",
       [](auto& l) {
         // Byte 10 is the seventh data byte, after the count and three address bytes, so it weighs
         // 0x0100 in its word. Raising the sum word's high byte adds the same, the two agree
         // again, and only the expected target sum tells the difference.
         AddToByte(l[kMiddle], 10, 1); // a byte in the high half of its word
         l[kMiddle] = WithRightChecksum(l[kMiddle]);
         std::string& last = l[l.size() - 2];
         AddToByte(last, (last.size() - 2) / 2 - 3, 1); // the sum word's high byte
         last = WithRightChecksum(last);
       },
       {ImageFault::TargetSum, 0}},
      {"overlong line",
       [](auto& l) { l[kMiddle] = SRecordLine(2, 0x7FFF00, std::vector<std::uint8_t>(125, 0x11)); },
       {ImageFault::LineTooLong, 100}},
      {"bad type", [](auto& l) { l[kMiddle][1] = '3'; }, {ImageFault::RecordType, 100}},
      {"S1 record",
       [](auto& l) { l[kMiddle] = SRecordLine(1, 0x0000, {0xAA}); },
       {ImageFault::RecordType, 100}},
      {"lower-case hex",
       [](auto& l) {
         for (char& c : l[kMiddle]) {
           c = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
         }
       },
       {ImageFault::NotARecord, 100}},
      {"count byte wrong",
       [](auto& l) {
         // The checksum is made right again because the count byte is part of it; otherwise the
         // checksum could be blamed.
         AddToByte(l[kMiddle], 0, -1);
         l[kMiddle] = WithRightChecksum(l[kMiddle]);
       },
       {ImageFault::RecordCount, 100}},
      {"address outside",
       [](auto& l) { l[l.size() - 2] = SRecordLine(2, 0x03FFF0, std::vector<std::uint8_t>(32, 0)); },
       {ImageFault::AddressOutside, 0}},
      {"header not at 0",
       [](auto& l) {
         l[0] = SRecordLine(2, 0x000010, {0x52, 0x56});
       },
       {ImageFault::AddressOutside, 1}},
      {"descending address",
       [](auto& l) { std::swap(l[kMiddle], l[kMiddle + 1]); },
       {ImageFault::AddressOrder, 101}},
      {"overlapping records", [](auto& l) { l[kMiddle + 1] = l[kMiddle]; }, {ImageFault::AddressOrder, 101}},
      {"missing S8", [](auto& l) { l.pop_back(); }, {ImageFault::MissingEnd, 0}},
      {"a record after the S8", [](auto& l) { l.push_back(l[kMiddle]); }, {ImageFault::RecordType, 0}},
      {"last data record missing", [](auto& l) { l.erase(l.end() - 2); }, {ImageFault::SumWordMissing, 0}},
      {"empty line", [](auto& l) { l.insert(l.begin() + kMiddle, ""); }, {ImageFault::LineEnd, 100}},
  };
  for (int n : {1, 2}) {
    const std::vector<std::string> lines = Lines(FindFirmwareImage(n).text());
    // The swap and overlap cases also touch the line after kMiddle, and these must be data
    // records, not the end of the image.
    ASSERT_GT(lines.size(), kMiddle + 2);
    for (const Case& c : cases) {
      std::vector<std::string> damaged = lines;
      c.damage(damaged);
      // Places the faults near the end. For an image of 500 lines, a dropped S8 is reported at
      // 499, a record added behind it at 501, and an address outside in the last data record at
      // 499. Cases with a fixed line, such as the header's 1, keep it.
      ImageVerdict expected = c.expected;
      if (expected.fault == ImageFault::MissingEnd) {
        expected.line = static_cast<int>(damaged.size());
      } else if (expected.fault == ImageFault::RecordType && expected.line == 0) {
        expected.line = static_cast<int>(damaged.size());
      } else if (expected.fault == ImageFault::AddressOutside && expected.line == 0) {
        expected.line = static_cast<int>(damaged.size()) - 1;
      }
      EXPECT_EQ(update::CheckImage(Join(damaged), Carried(n)), expected)
          << "image " << n << ": " << c.name << ": "
          << update::DescribeVerdict(update::CheckImage(Join(damaged), Carried(n)));
    }
  }
}

TEST(ImageCheck, LineEndsAreCrLfOnly) {
  const std::string whole(FindFirmwareImage(1).text());
  const std::size_t first = whole.find("\r\n");
  // Only the first line end loses its CR; the rest of the image is untouched.
  const std::string bareLf = whole.substr(0, first) + "\n" + whole.substr(first + 2);
  EXPECT_EQ(update::CheckImage(bareLf, Carried(1)).fault, ImageFault::LineEnd);
  // The last line without its CR LF.
  EXPECT_EQ(update::CheckImage(whole.substr(0, whole.size() - 2), Carried(1)),
            (ImageVerdict{ImageFault::LineEnd, static_cast<int>(Lines(whole).size())}));
  EXPECT_EQ(update::CheckImage("", Carried(1)).fault, ImageFault::MissingEnd);
}

TEST(ImageCheck, OnlyTheDigestDiffers) {
  const FirmwareImage image = FindFirmwareImage(1);
  std::string digest(update::BuiltImageDigest(1));
  // Changes one hex digit of the expected digest and not the image, so the checks before the
  // digest pass and its fault stands alone.
  digest[10] = digest[10] == 'a' ? 'b' : 'a';
  EXPECT_EQ(update::CheckImage(image.text(), {"E397", digest}), (ImageVerdict{ImageFault::Digest, 0}));
  EXPECT_EQ(update::CheckImage(image.text(), {"E398", update::BuiltImageDigest(1)}),
            (ImageVerdict{ImageFault::TargetSum, 0}));
}

TEST(ImageCheck, VerdictReadsAsAPhrase) {
  EXPECT_EQ(update::DescribeVerdict({ImageFault::RecordChecksum, 12}), "record checksum at line 12");
  EXPECT_EQ(update::DescribeVerdict({ImageFault::Digest, 0}), "digest");
}

} // namespace
} // namespace tq::test
