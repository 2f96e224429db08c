/*
 * Checks the embedded firmware texts with programs from outside: the srecord tools must read them
 * and arrive at the same sum and version, and the generator must be able to write them again. Each
 * test has its own temporary folder, where the images and the captured output of the commands go.
 * The commands are run by a POSIX shell through RunCommand, so paths are put in single quotes.
 */
#include "resources/resources.h"
#include "tests/resources/support/srec_reader.h"
#include "tests/support/ci.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace {

using tq::test::RunCommand;
using tq::test::TempDir;

// The number n is what the generator takes as --image, while name is the resource id used to look
// the carried text up.
struct ImageCase {
  int n;
  unsigned name;
  std::string_view version;
  std::string_view sum;
  std::string_view dataRanges; // as srec_info lists them
};

// Both ends of a range are included: 000000 - 00CE3F is 0xCE40 = 52800 bytes, or 1200 records of
// 44. The text must match the spacing of srec_info's listing, since it is searched for as it
// stands.
const ImageCase kImages[] = {
    {1, IDR_FIRMWARE1, TargetVersionTable[0].firmware1Version, TargetVersionTable[0].firmware1Sum,
     "Data:   000000 - 00CE3F\n        010000 - 01671F\n        030000 - 033DDF\n        03FE50 - 03FFFF\n"},
    {2, IDR_FIRMWARE2, TargetVersionTable[0].firmware2Version, TargetVersionTable[0].firmware2Sum,
     "Data:   000000 - 03FFFF\n"},
};

void PrintTo(const ImageCase& c, std::ostream* os) {
  *os << "image " << c.n;
}

// The text with every run of blanks and line ends turned into one blank.
std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) {
      // A blank is added only after a word, which drops leading blanks and shortens runs. At most
      // one is left at the end, and it is removed below.
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return out;
}

// Returns a copy of the resource as a string, empty when the resource is not found.
std::string Embedded(unsigned name) {
  const HRSRC res = FindResourceA(platform::kSelfModule, name, RT_HTML);
  if (res == nullptr) {
    return {};
  }
  return {static_cast<const char*>(LockResource(LoadResource(platform::kSelfModule, res))),
          SizeofResource(platform::kSelfModule, res)};
}

class SRecordToolsTest : public ::testing::TestWithParam<ImageCase> {
protected:
  void SetUp() override {
#ifndef TQ_SREC_BIN
    TQ_SKIP_UNLESS_CI("srecord (srec_info, srec_cat) not installed");
#endif
    image_ = dir_ / "image.srec";
    // The tools take a file name, so the embedded text is written out unchanged first.
    tq::test::WriteFile(image_, Embedded(GetParam().name));
  }

  // With TQ_SREC_BIN defined the tool comes from that folder. Otherwise the bare name is left for
  // the shell to find on its PATH.
  static std::string Tool(const char* name) {
#ifdef TQ_SREC_BIN
    return std::string(TQ_SREC_BIN) + "/" + name;
#else
    return name;
#endif
  }

  TempDir dir_;
  std::string image_;
};

// srecord reads the images with checksums verified. Its only remarks are the
// two that the format implies: the header is an S2 record at address 0 (not
// an S0), and the first data record goes back to address 0 under it.
TEST_P(SRecordToolsTest, InfoReadsTheImageWithoutOtherComplaint) {
  const auto r = RunCommand(Tool("srec_info") + " '" + image_ + "'", dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Format: Motorola S-Record"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(GetParam().dataRanges), std::string::npos) << r.out;
  // srec_info wraps its lines after the length of the path; compare words.
  const std::string expected =
      "srec_info: " + image_ + ": 1: warning: no header record srec_info: " + image_ +
      ": 2: warning: data records not in strictly ascending order (expected >= 0x001E, got 0x0000)";
  // The whole of the error output is compared, so any further remark fails the test. The 0x001E in
  // it is the end of the header's 30 bytes, counted from address 0.
  EXPECT_EQ(Words(r.err), expected);
}

TEST_P(SRecordToolsTest, CatComputesTheSameBigEndianWordSum) {
  // The first pass merges the header's bytes with the first data record's, so
  // the sum filter of the second pass sees each address once.
  const std::string merged = dir_ / "merged.srec";
  auto r =
      RunCommand(Tool("srec_cat") + " '" + image_ + "' -disable-sequence-warnings -o '" + merged + "'", dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Gaps are filled with 0xFF as in FlashOf, and the crop leaves out the stored sum at 0x3FFFE so
  // that it is not added to itself. The computed word is put at 0x40000, cut out and moved to
  // address 0, because binary output would otherwise begin with filler up to its address. Two
  // bytes reach od.
  r = RunCommand(
      Tool("srec_cat") + " '" + merged +
          "' -fill 0xFF 0 0x3FFFE -crop 0 0x3FFFE"
          " -Checksum_Positive_Big_Endian 0x40000 2 2 -crop 0x40000 0x40002 -offset -0x40000 -o - -binary"
          " | od -An -tx1",
      dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // od prints lower-case pairs with blanks between, so " e3 97" has to become "E397" to match the
  // table.
  std::string sum;
  for (char c : r.out) {
    if (c != ' ' && c != '\n') {
      sum += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  EXPECT_EQ(sum, GetParam().sum);

  // The version is moved to address 0 for the same reason, which leaves its four characters as the
  // whole output.
  r = RunCommand(Tool("srec_cat") + " '" + merged + "' -crop 0x3FFF8 0x3FFFC -offset -0x3FFF8 -o - -binary",
                 dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Carried, SRecordToolsTest, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return "Image" + std::to_string(info.param.n); });

// Goes unquoted to the front of the command line, so the shell splits it at blanks.
std::string Generator() {
  return TQ_SRECGEN;
}

// Does not derive from SRecordToolsTest, so these tests run without the srecord tools.
class GeneratorTest : public ::testing::TestWithParam<ImageCase> {
protected:
  TempDir dir_;
};

TEST_P(GeneratorTest, ReproducesTheCarriedImageFromTheTargetRow) {
  // No seed is given here, so the generator's default must be the one the carried images were made
  // with. The version is quoted because it may end in a blank, which the shell would drop.
  const ImageCase& c = GetParam();
  const std::string out = dir_ / "out.srec";
  const auto r =
      RunCommand(Generator() + " --image " + std::to_string(c.n) + " --version '" + std::string(c.version) +
                     "' --sum " + std::string(c.sum) + " --out '" + out + "'",
                 dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of several hundred
  // thousand characters.
  EXPECT_TRUE(tq::test::ReadFile(out) == Embedded(c.name)) << "resources/ is out of date: regenerate it";
}

TEST_P(GeneratorTest, BalancesAnySeedToTheWantedSum) {
  const ImageCase& c = GetParam();
  const std::string out = dir_ / "out.srec";
  // The version and sum appear in no target row, and the sum mixes upper and lower case, which the
  // generator must accept.
  const auto r = RunCommand(Generator() + " --image " + std::to_string(c.n) +
                                " --seed 7 --version 'X9z ' --sum 0a5F --out '" + out + "'",
                            dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = tq::test::ReadFile(out);
  const auto image = tq::test::ReadSRecords(text);
  ASSERT_TRUE(image.problems.empty()) << image.problems.front();
  // Another seed changes the contents but not the layout, so the length stays the same while the
  // text differs.
  EXPECT_EQ(text.size(), Embedded(c.name).size());
  EXPECT_NE(text, Embedded(c.name));
  const auto flash = tq::test::FlashOf(image);
  // The sum computed over the data and the word stored at the end must both be the requested one;
  // either check alone would miss an image that was not balanced.
  EXPECT_EQ(tq::test::WordSum(flash, 0x3FFFE), 0x0A5F);
  EXPECT_EQ(flash[0x3FFFE], 0x0A);
  EXPECT_EQ(flash[0x3FFFF], 0x5F);
  EXPECT_EQ(std::string(flash.begin() + 0x3FFF8, flash.begin() + 0x3FFFC), "X9z ");
}

INSTANTIATE_TEST_SUITE_P(Images, GeneratorTest, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return "Image" + std::to_string(info.param.n); });

TEST(GeneratorArgumentsTest, RefusesBadArguments) {
  TempDir dir;
  // Each line breaks one rule: an unknown image number, a version of three characters, a sum of
  // three digits, a digit that is not hexadecimal, a negative seed, an unknown option and an
  // option without its value. In the last one --sum is followed directly by the appended --out.
  const char* cases[] = {
      "--image 3 --version 'V16 ' --sum E397",
      "--image 1 --version 'V16' --sum E397",
      "--image 1 --version 'V16 ' --sum E39",
      "--image 1 --version 'V16 ' --sum G397",
      "--image 1 --version 'V16 ' --sum E397 --seed -1",
      "--image 1 --version 'V16 ' --sum E397 --colour red",
      "--image 1 --version 'V16 ' --sum",
  };
  for (const char* args : cases) {
    const auto r = RunCommand(Generator() + " " + args + " --out '" + (dir / "x.srec") + "'", dir);
    // The exit code 2 together with the usage text tells a refusal from a generator that failed to
    // start or broke down.
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << args;
  }
}

} // namespace
