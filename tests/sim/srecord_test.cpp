/*
 * Checks the S-record parser on literal lines: type, address and data of good records, and the
 * error reported for broken ones. Shape and checksum faults have separate error values, so the
 * lines are built to fail for a known reason.
 */
#include "sim/srecord.h"

#include <gtest/gtest.h>

namespace {

using sim::ParseRecord;
using sim::Record;
using sim::RecordError;

TEST(SRecord, DataRecordGivesAddressAndBytes) {
  Record r;
  // Count 07 covers three address bytes, three data bytes and the checksum. 07+01+23+45+01+02+03
  // is 76 in hex, and its complement is 89.
  ASSERT_EQ(ParseRecord("S20701234501020389", &r), RecordError::kNone);
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.address, 0x012345u);
  EXPECT_EQ(r.data, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(r.IsData());
}

TEST(SRecord, EndRecordCarriesNoData) {
  Record r;
  ASSERT_EQ(ParseRecord("S804000000FB", &r), RecordError::kNone);
  EXPECT_EQ(r.type, 8);
  EXPECT_FALSE(r.IsData());
  EXPECT_TRUE(r.data.empty());
}

TEST(SRecord, AcceptsLowerCaseDigits) {
  Record r;
  EXPECT_EQ(ParseRecord("S2070abcde0102034e", &r), RecordError::kNone);
  EXPECT_EQ(r.address, 0x0ABCDEu);
}

struct BadCase {
  const char* line;
  RecordError error;
};

TEST(SRecord, RefusesBrokenLines) {
  // S20300005A has a wrong checksum as well, yet counts as malformed, so shape is judged first.
  // S80500000001F9 has a correct one, so its data byte alone condemns it.
  const BadCase cases[] = {
      {"", RecordError::kMalformed},
      {"S2", RecordError::kMalformed},
      {"X20701234501020389", RecordError::kMalformed},
      {"S40701234501020389", RecordError::kMalformed}, // no such type
      {"S2070123450102038", RecordError::kMalformed},  // odd digit count
      {"S2070123450102G389", RecordError::kMalformed}, // not hex
      {"S20801234501020389", RecordError::kMalformed}, // count too large
      {"S20601234501020389", RecordError::kMalformed}, // count too small
      {"S20300005A", RecordError::kMalformed},         // shorter than its address
      {"S80500000001F9", RecordError::kMalformed},     // end record with data
      {"S20701234501020388", RecordError::kBadChecksum},
      {"S20701234501020489", RecordError::kBadChecksum}, // a data byte changed
  };
  for (const auto& c : cases) {
    Record r;
    EXPECT_EQ(ParseRecord(c.line, &r), c.error) << c.line;
  }
}

} // namespace
