/*
 * Checks the two embedded firmware texts record by record and against the first row of the target
 * table. For each test SetUp fetches the text and parses it with ReadSRecords, and a failed
 * assertion there keeps the test body from running. The bodies can therefore index the first,
 * second and last records without checking again. The last test tries the reader itself on broken
 * texts.
 */
#include "resources/resources.h"
#include "tests/resources/support/srec_reader.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using tq::test::ReadSRecords;
using tq::test::SRecordText;

// The numbers depend on each other. A data line is 12 characters (type, count, address, checksum)
// plus two for each byte, so 44 bytes give 100. The first image is a header of 74 with its CR LF,
// 2169 lines of 102, one of 86 and an end record of 14, together 221412. A change to one field
// usually needs others changed too.
struct ImageCase {
  unsigned name;
  std::size_t lines;
  std::size_t bytes;
  std::size_t dataLine;     // length of a data line without CR LF
  std::size_t lastDataLine; // the last data line
  std::size_t recordBytes;
  std::size_t lastRecordBytes;
  std::string_view kind;
  bool gaps;
  std::string_view version; // target row 1
  std::string_view sum;
};

const ImageCase kImages[] = {
    {IDR_FIRMWARE1, 2172, 221412, 100, 84, 44, 36, "[CPU]     ", true, TargetVersionTable[0].firmware1Version,
     TargetVersionTable[0].firmware1Sum},
    {IDR_FIRMWARE2, 4098, 581720, 140, 140, 64, 64, "[FPGA]    ", false,
     TargetVersionTable[0].firmware2Version, TargetVersionTable[0].firmware2Sum},
};

// GoogleTest finds this by its name and uses it to print the parameter, instead of dumping the
// bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* os) {
  *os << "resource " << c.name;
}

// A missing resource gives an empty view, which then fails the size check in SetUp.
std::string_view Embedded(unsigned name) {
  const HRSRC res = FindResourceA(platform::kSelfModule, name, RT_HTML);
  if (res == nullptr) {
    return {};
  }
  return {static_cast<const char*>(LockResource(LoadResource(platform::kSelfModule, res))),
          SizeofResource(platform::kSelfModule, res)};
}

class FirmwareImageTest : public ::testing::TestWithParam<ImageCase> {
protected:
  void SetUp() override {
    text_ = Embedded(GetParam().name);
    ASSERT_EQ(text_.size(), GetParam().bytes);
    image_ = ReadSRecords(text_);
    ASSERT_TRUE(image_.problems.empty()) << image_.problems.front();
    ASSERT_EQ(image_.records.size(), GetParam().lines);
  }

  std::string_view text_;
  SRecordText image_;
};

TEST_P(FirmwareImageTest, HeaderRecordCarriesModelKindAndCode) {
  const tq::test::SRecord& header = image_.records.front();
  EXPECT_EQ(header.type, '2');
  EXPECT_EQ(header.address, 0u);
  EXPECT_EQ(header.lineLength, 72u);
  const std::string text(header.data.begin(), header.data.end());
  EXPECT_EQ(text, "RV-38T/LM " + std::string(GetParam().kind) + "D600      ");
}

TEST_P(FirmwareImageTest, EndRecordIsTheFixedS8) {
  // Twelve characters and CR LF. The count 04 covers three address bytes and the checksum, and FB
  // is the complement of 04 + 0 + 0 + 0.
  EXPECT_EQ(text_.substr(text_.size() - 14), "S804000000FB\r\n");
}

TEST_P(FirmwareImageTest, DataRecordsAscendWithoutOverlapUpTo3FFFF) {
  const ImageCase& c = GetParam();
  std::uint32_t next = 0; // first address not yet covered
  bool sawGap = false;
  // Leaves out the header at index 0 and the end record, so the last data record is the one at
  // size - 2.
  for (std::size_t i = 1; i + 1 < image_.records.size(); ++i) {
    const tq::test::SRecord& r = image_.records[i];
    const bool last = i + 2 == image_.records.size();
    ASSERT_EQ(r.type, '2') << "record " << i;
    ASSERT_EQ(r.lineLength, last ? c.lastDataLine : c.dataLine) << "record " << i;
    ASSERT_EQ(r.data.size(), last ? c.lastRecordBytes : c.recordBytes) << "record " << i;
    // An address equal to next continues without a gap, a larger one leaves a gap, and a smaller
    // one would overlap the record before.
    ASSERT_GE(r.address, next) << "record " << i;
    sawGap = sawGap || r.address > next;
    next = r.address + static_cast<std::uint32_t>(r.data.size());
  }
  EXPECT_EQ(image_.records[1].address, 0u);
  // The last record must end exactly at 0x40000, even where there are gaps before it.
  EXPECT_EQ(next, 0x40000u);
  EXPECT_EQ(sawGap, c.gaps);
}

TEST_P(FirmwareImageTest, FirstDataRecordRepeatsTheHeaderBytes) {
  const auto& header = image_.records[0].data;
  const auto& first = image_.records[1].data;
  // std::equal takes its length from the header alone, so the data record must be at least as
  // long.
  ASSERT_GE(first.size(), header.size());
  EXPECT_TRUE(std::equal(header.begin(), header.end(), first.begin()));
}

TEST_P(FirmwareImageTest, SumWordAndVersionAgreeWithTheTargetTable) {
  const std::vector<std::uint8_t> flash = tq::test::FlashOf(image_);
  // The sum is stored high byte first in the last two bytes, and the sum itself runs only over the
  // bytes before them.
  const unsigned stored = (flash[0x3FFFE] << 8) | flash[0x3FFFF];
  EXPECT_EQ(tq::test::WordSum(flash, 0x3FFFE), stored);
  EXPECT_EQ(tq::test::Hex4(stored), GetParam().sum);
  // The version is four characters at 0x3FFF8 to 0x3FFFB, the end iterator being exclusive.
  EXPECT_EQ(std::string(flash.begin() + 0x3FFF8, flash.begin() + 0x3FFFC), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Carried, FirmwareImageTest, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return "Image" + std::to_string(info.param.name); });

// The reader itself must catch what it is there to catch.
TEST(SRecordReaderTest, FlagsBrokenTexts) {
  // Each text departs from the valid end record in a single way, so it is refused for the reason
  // given beside it. S9030000FC even has a right count and checksum; only its type is not
  // accepted.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"S804000000FB", "no final CR LF"},     {"S804000000fb\r\n", "lower-case hex"},
      {"S804000000FA\r\n", "checksum"},       {"S804000000FB\n", "bare LF"},
      {"S804000000FB\r\n\r\n", "empty line"}, {"S9030000FC\r\n", "other record type"},
      {"S805000000FB\r\n", "count"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReadSRecords(c.text).problems.empty()) << c.why;
  }
  // The unaltered record must pass, or a reader that refused everything would satisfy the loop
  // above.
  EXPECT_TRUE(ReadSRecords("S804000000FB\r\n").problems.empty());
}

} // namespace
