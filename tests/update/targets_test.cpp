#include "update/targets.h"

#include "update/images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

TEST(TargetVersionTableTest, RowsHoldFourCharacterTexts) {
  ASSERT_GE(kTargetVersionCount, 1u);
  for (const TargetVersion& row : TargetVersionTable) {
    for (const char* version : {row.firmware1Version, row.firmware2Version}) {
      EXPECT_EQ(std::strlen(version), 4u);
      EXPECT_EQ(version[3], ' ') << version;
    }
    for (const char* sum : {row.firmware1Sum, row.firmware2Sum}) {
      EXPECT_EQ(std::strlen(sum), 4u);
      EXPECT_EQ(std::string_view(sum).find_first_not_of("0123456789ABCDEF"), std::string_view::npos) << sum;
    }
  }
}

// What the scanner will report once image n is installed: the version text
// at 0x03FFF8 and the sum word at 0x03FFFE, both in the image's last data
// record (the line before the end record).
struct Reported {
  std::string version;
  std::string sum;
};

Reported ReportedAfterInstalling(int n) {
  const FirmwareImage image = FindFirmwareImage(n);
  std::string_view text = image.text();
  text.remove_suffix(std::string_view("S804000000FB\r\n").size());
  text.remove_suffix(2); // CR LF of the last data record
  const std::string_view line = text.substr(text.rfind("\r\n") + 2);
  unsigned address = 0;
  if (line.substr(0, 2) != "S2" ||
      std::sscanf(std::string(line.substr(4, 6)).c_str(), "%6x", &address) != 1) {
    return {};
  }
  const std::string_view data = line.substr(10, line.size() - 12);
  const std::size_t end = address + data.size() / 2; // one past the last address
  if (end != 0x40000) {
    return {};
  }
  auto byteAt = [&](std::size_t a) {
    unsigned v = 0;
    std::sscanf(std::string(data.substr((a - address) * 2, 2)).c_str(), "%2x", &v);
    return static_cast<char>(v);
  };
  Reported r;
  for (std::size_t a = 0x3FFF8; a < 0x3FFFC; ++a) {
    r.version += byteAt(a);
  }
  r.sum = std::string(data.substr((0x3FFFE - address) * 2, 4));
  return r;
}

// A build whose images and table disagree must not pass.
TEST(TargetVersionTableTest, FirstRowIsWhatTheCarriedImagesBring) {
  const Reported one = ReportedAfterInstalling(1);
  EXPECT_EQ(one.version, TargetVersionTable[0].firmware1Version);
  EXPECT_EQ(one.sum, TargetVersionTable[0].firmware1Sum);
  const Reported two = ReportedAfterInstalling(2);
  EXPECT_EQ(two.version, TargetVersionTable[0].firmware2Version);
  EXPECT_EQ(two.sum, TargetVersionTable[0].firmware2Sum);
}

} // namespace
