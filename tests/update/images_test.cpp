/*
 * Tests two things: finding a firmware image among the resources, and judging a reported version
 * record against the target table. The lookup tests read the built-in resources or a small
 * ResourceSet that a ScopedResourceSet puts in place for one scope. The comparison tests start
 * from CurrentInfo, which matches target row 0, and overwrite single fields with SetField.
 * FirmwareDiffersFromTarget and FirmwareNeedsUpdate are often asked side by side, because their
 * answers part when there is no image to send.
 */
#include "update/images.h"

#include "resources/resources.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A record that reports exactly the first target row.
TQ_DV_INFO CurrentInfo() {
  TQ_DV_INFO info{};
  // Five bytes fill a whole field: four characters such as "V16 " and the terminating zero.
  std::memcpy(info.szFw1Version, TargetVersionTable[0].firmware1Version, 5);
  std::memcpy(info.szFw1Sum, TargetVersionTable[0].firmware1Sum, 5);
  std::memcpy(info.szFw2Version, TargetVersionTable[0].firmware2Version, 5);
  std::memcpy(info.szFw2Sum, TargetVersionTable[0].firmware2Sum, 5);
  return info;
}

// Taking the array by reference keeps its size, so n may be at most 5; with n = 5 the field has no
// terminator. Clearing first matters for shorter texts: "V16" copied over "V16 " would otherwise
// keep the old blank and still equal the target.
void SetField(char (&field)[5], const char* text, std::size_t n) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, n);
}

TEST(FindFirmwareImageTest, FindsBothCarriedImagesInPlace) {
  const struct {
    int n;
    unsigned name;
    std::size_t size;
  } cases[] = {{1, IDR_FIRMWARE1, 221412}, {2, IDR_FIRMWARE2, 581720}};
  for (const auto& c : cases) {
    const FirmwareImage image = FindFirmwareImage(c.n);
    ASSERT_TRUE(image.present()) << c.n;
    EXPECT_EQ(image.size, c.size);
    // The same resource fetched through the platform calls. Equal addresses show that the image is
    // a view of the resource and not a copy.
    const HRSRC res = FindResourceA(platform::kSelfModule, c.name, RT_HTML);
    EXPECT_EQ(static_cast<const void*>(image.bytes), LoadResource(platform::kSelfModule, res));
    EXPECT_EQ(image.text().substr(0, 2), "S2");
  }
}

TEST(FindFirmwareImageTest, OnlyImagesOneAndTwoExist) {
  // 133 = 128 + 5 is the agreement text, also of type RT_HTML.
  for (int n : {-1, 0, 3, 5}) {
    EXPECT_FALSE(FindFirmwareImage(n).present()) << n;
  }
}

class InstalledImagesTest : public ::testing::Test {
protected:
  // Spelled out as single characters so that no terminating zero follows: sizeof is exactly the 12
  // characters, and an image's length can come only from its entry.
  static constexpr char kNoFinalCrLf[] = {'S', '8', '0', '4', '0', '0', '0', '0', '0', '0', 'F', 'B'};
  static constexpr char kOneByte[] = {'S'};
};

TEST_F(InstalledImagesTest, MissingOrEmptyImageIsAbsentAndNeverOffered) {
  // Image 1 missing, image 2 empty.
  const ResourceEntry entries[] = {
      {RT_HTML, IDR_FIRMWARE2, LANG_JAPANESE_JAPAN, kOneByte, 0},
      {RT_HTML, IDR_LICENSE, LANG_JAPANESE_JAPAN, kOneByte, 1},
  };
  const ResourceSet set{entries};
  // Declared after the entries and the set, so it is destroyed before them and the set is no
  // longer installed when they go away.
  const ScopedResourceSet installed(set);
  TQ_DV_INFO outdated{};
  SetField(outdated.szFw1Version, "V01 ", 4);
  SetField(outdated.szFw2Version, "V01 ", 4);
  // The entry for image 2 has a real address with size 0, so presence cannot be decided by the
  // pointer alone. Both versions differ from the target, yet without an image no update is
  // offered.
  for (int n : {1, 2}) {
    EXPECT_FALSE(FindFirmwareImage(n).present()) << n;
    EXPECT_TRUE(FirmwareDiffersFromTarget(0, outdated, n)) << n;
    EXPECT_FALSE(FirmwareNeedsUpdate(outdated, n)) << n;
  }
}

TEST_F(InstalledImagesTest, ShortOrUnterminatedImagesArePresentAsTheyAre) {
  const ResourceEntry entries[] = {
      {RT_HTML, IDR_FIRMWARE1, LANG_JAPANESE_JAPAN, kNoFinalCrLf, sizeof kNoFinalCrLf},
      {RT_HTML, IDR_FIRMWARE2, LANG_JAPANESE_JAPAN, kOneByte, sizeof kOneByte},
  };
  const ResourceSet set{entries};
  const ScopedResourceSet installed(set);
  const FirmwareImage one = FindFirmwareImage(1);
  ASSERT_TRUE(one.present());
  // The lookup hands on the entry's own address and size; it neither needs a final CR LF nor
  // checks the records.
  EXPECT_EQ(one.bytes, kNoFinalCrLf);
  EXPECT_EQ(one.text(), "S804000000FB");
  const FirmwareImage two = FindFirmwareImage(2);
  ASSERT_TRUE(two.present());
  EXPECT_EQ(two.size, 1u);
  TQ_DV_INFO outdated{};
  // The zeroed record differs from the target and an image is present. That is enough here, even
  // for the one-byte image.
  EXPECT_TRUE(FirmwareNeedsUpdate(outdated, 1));
  EXPECT_TRUE(FirmwareNeedsUpdate(outdated, 2));
}

TEST_F(InstalledImagesTest, EveryLookupSeesTheSetInstalledNow) {
  EXPECT_TRUE(FindFirmwareImage(1).present());
  {
    // An empty set hides the built-in images until the block ends. A lookup that kept its first
    // result would still report image 1 here.
    const ResourceSet none{};
    const ScopedResourceSet installed(none);
    EXPECT_FALSE(FindFirmwareImage(1).present());
  }
  EXPECT_TRUE(FindFirmwareImage(1).present());
}

// Blanks and letter case count, and a difference in either the version or the sum is enough. "V16
// X" fills all five bytes, so the comparison meets no zero inside the field and must still report
// a difference.
TEST(FirmwareDiffersFromTargetTest, ComparesVersionThenSumExactly) {
  const struct {
    const char* version;
    std::size_t versionLength;
    const char* sum;
    std::size_t sumLength;
    bool differs;
    const char* why;
  } cases[] = {
      {"V16 ", 4, "E397", 4, false, "both equal"},
      {"V16", 3, "E397", 4, true, "three characters, no trailing blank"},
      {"v16 ", 4, "E397", 4, true, "lower case"},
      {"V16 ", 4, "E398", 4, true, "equal version, other sum"},
      {"V16 ", 4, "e397", 4, true, "sum in lower case"},
      {"V15 ", 4, "E397", 4, true, "older version, equal sum"},
      {"", 0, "", 0, true, "nothing reported"},
      {"V16 X", 5, "E397", 4, true, "field without terminator"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so nothing is left from the case before and only firmware 1's
    // fields change.
    TQ_DV_INFO info = CurrentInfo();
    SetField(info.szFw1Version, c.version, c.versionLength);
    SetField(info.szFw1Sum, c.sum, c.sumLength);
    EXPECT_EQ(FirmwareDiffersFromTarget(0, info, 1), c.differs) << c.why;
    EXPECT_EQ(FirmwareNeedsUpdate(info, 1), c.differs) << c.why;
    // Firmware 2 keeps its target values throughout.
    EXPECT_FALSE(FirmwareDiffersFromTarget(0, info, 2)) << c.why;
    EXPECT_FALSE(FirmwareNeedsUpdate(info, 2)) << c.why;
  }
}

TEST(FirmwareDiffersFromTargetTest, FirmwareTwoUsesItsOwnFields) {
  TQ_DV_INFO info = CurrentInfo();
  SetField(info.szFw2Sum, "E397", 4); // firmware 1's sum in firmware 2's field
  // Checked against firmware 1's target sum, this field would count as equal; the difference shows
  // that firmware 2's own target is used.
  EXPECT_TRUE(FirmwareDiffersFromTarget(0, info, 2));
  EXPECT_TRUE(FirmwareNeedsUpdate(info, 2));
  EXPECT_FALSE(FirmwareNeedsUpdate(info, 1));
}

TEST(FirmwareDiffersFromTargetTest, RowOrFirmwareOutOfRangeDiffers) {
  // This record equals row 0, so a reported difference below can come only from the row or
  // firmware number.
  const TQ_DV_INFO info = CurrentInfo();
  EXPECT_TRUE(FirmwareDiffersFromTarget(kTargetVersionCount, info, 1));
  EXPECT_TRUE(FirmwareDiffersFromTarget(0, info, 0));
  EXPECT_TRUE(FirmwareDiffersFromTarget(0, info, 3));
  // Firmware 3 counts as different just above, but there is no image 3, so no update is needed.
  EXPECT_FALSE(FirmwareNeedsUpdate(info, 3));
}

} // namespace
