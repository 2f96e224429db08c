#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whether a carried firmware image is whole, checked before anything of it
// goes to the scanner: a damaged copy of the tool (a bad sector, a broken
// download) must never erase the scanner's firmware and leave it there.
namespace update {

// The first thing found wrong with an image, in the order it is checked.
enum class ImageFault : std::uint8_t {
  None,
  LineEnd,        // a line not ended by CR LF, or an empty one
  LineTooLong,    // longer than one FD command carries
  NotARecord,     // not "S", a type digit and upper-case hex pairs
  RecordType,     // not S2 (header, data) or S8 (the last line), or a line after the S8
  RecordCount,    // the count byte disagrees with the line's length
  RecordChecksum, // the record's own checksum is wrong
  AddressOutside, // the header or S8 not at 0, or data outside the image's memory
  AddressOrder,   // a data record not above the one before it
  MissingEnd,     // no S8 line at the end
  SumWordMissing, // the last data record does not end at the image's last byte
  SumWord,        // the image's sum word is not the sum of its memory
  TargetSum,      // the sum word is not the one the target table names
  Digest,         // the bytes are not those the tool was built with
};

struct ImageVerdict {
  ImageFault fault = ImageFault::None;
  int line = 0; // the line at fault (from 1); 0 for the checks of the whole image

  bool whole() const noexcept { return fault == ImageFault::None; }
  friend bool operator==(const ImageVerdict&, const ImageVerdict&) = default;
};

// What a whole image must match beyond its own records.
struct ImageExpectation {
  std::string_view targetSum; // 4 upper-case hex digits, the target table's
  std::string_view sha256;    // 64 lower-case hex digits
};

// The image's memory: 256 KB from address 0; what no data record covers is 0xFF.
inline constexpr std::uint32_t kImageMemorySize = 0x40000;

// Checks the S-record text: every line, the sum word against the memory and
// the target, then the digest.
ImageVerdict CheckImage(std::string_view text, const ImageExpectation& expected);

// The same against what the tool was built with for image n (1 or 2).
ImageVerdict CheckCarriedImage(int n, std::string_view text);
// Image n as carried now; an absent image has nothing to check and is whole.
ImageVerdict CheckCarriedImage(int n);

// The SHA-256 of image n's file as the build found it ("" for another n).
std::string_view BuiltImageDigest(int n) noexcept;

// What went wrong, for the error log and scripts: "record checksum", ...
const char* ImageFaultText(ImageFault fault) noexcept;
// The verdict as one phrase: "record checksum at line 12", "digest".
std::string DescribeVerdict(const ImageVerdict& verdict);

// The signature of the check a run makes before each firmware it sends.
using ImageCheck = ImageVerdict (*)(int n, std::string_view text);

// The box that tells the person image n is damaged.
std::string DamagedImageText(int n);

} // namespace update
