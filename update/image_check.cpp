/*
 * Decides whether an image's text may be sent by rebuilding the memory it describes. CheckImage
 * goes from the lines to the whole: RecordWalk has each line decoded and checked by ParseRecord
 * and copies its data into a buffer, then the sum word, the target's sum and the SHA-256 of the
 * text are compared. The first fault ends the check, with a line number from the walk and 0 from
 * the later steps. CheckCarriedImage supplies the expected values for firmware 1 or 2.
 */
#include "update/image_check.h"

#include "image_digests.h"
#include "resources/texts.h"
#include "update/fd_command.h"
#include "update/images.h"
#include "update/sha256.h"
#include "update/targets.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace update {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// A record: "S", its type, then pairs of hex digits: count, address, data, checksum.
constexpr std::size_t kAddressBytes = 3; // S2 and S8
// The sum word fills the last two bytes of the memory. MemorySum steps by two up to here, so
// kImageMemorySize has to be even.
constexpr std::size_t kSumWordAddress = kImageMemorySize - 2;

// Upper case only: a record with lower-case digits ends as NotARecord.
std::optional<std::uint8_t> HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint8_t>(c - '0');
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<std::uint8_t>(c - 'A' + 10);
  }
  return std::nullopt;
}

// A line is at most kMaxLineLength characters (checked first): its bytes fit
// here, so a record costs no allocation.
struct Record {
  char type = 0;
  std::uint32_t address = 0;
  // Every decoded byte, count and checksum included; the data runs from dataBegin up to dataEnd,
  // which is the checksum's index.
  std::array<std::uint8_t, kMaxLineLength / 2> bytes{};
  std::size_t dataBegin = 0;
  std::size_t dataEnd = 0;

  const std::uint8_t* data() const { return bytes.data() + dataBegin; }
  std::size_t dataSize() const { return dataEnd - dataBegin; }
};

// One line as a record, or the fault that keeps it from being one.
ImageFault ParseRecord(std::string_view line, Record& record) {
  // Checked before decoding: whole pairs must follow the two type characters, and their bytes must
  // fit the array that the loop below fills.
  if (line.size() < 2 || line[0] != 'S' || (line.size() - 2) % 2 != 0 ||
      (line.size() - 2) / 2 > record.bytes.size()) {
    return ImageFault::NotARecord;
  }
  std::uint8_t* const bytes = record.bytes.data();
  const std::size_t count = (line.size() - 2) / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::uint8_t> high = HexDigit(line[2 + 2 * i]);
    const std::optional<std::uint8_t> low = HexDigit(line[3 + 2 * i]);
    if (!high || !low) {
      return ImageFault::NotARecord;
    }
    bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  record.type = line[1];
  if (record.type != '2' && record.type != '8') {
    return ImageFault::RecordType;
  }
  // Count, address and checksum at least; the count covers all but itself.
  if (count < 1 + kAddressBytes + 1 || bytes[0] != count - 1) {
    return ImageFault::RecordCount;
  }
  // The checksum is the complement of the low byte of the sum of all bytes before it. S804000000FB
  // decodes to 04 00 00 00 FB: the first four add up to 04, whose complement is FB.
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    sum += bytes[i];
  }
  if (static_cast<std::uint8_t>(~sum) != bytes[count - 1]) {
    return ImageFault::RecordChecksum;
  }
  record.address = std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  record.dataBegin = 1 + kAddressBytes;
  record.dataEnd = count - 1;
  return ImageFault::None;
}

// The lines' own checks and the memory they fill.
class RecordWalk {
public:
  // Bytes that no record fills stay 0xFF, and MemorySum counts them as such.
  RecordWalk() : memory_(kImageMemorySize, 0xFF) {}

  ImageVerdict Walk(std::string_view text) {
    std::size_t offset = 0;
    int number = 0;
    while (offset < text.size()) {
      ++number;
      const std::size_t end = text.find(kCrLf, offset);
      const std::string_view line =
          text.substr(offset, end == std::string_view::npos ? std::string_view::npos : end - offset);
      // The last line needs its CR LF too, and a lone CR or LF within a line is a fault. This is
      // stricter than ImageLines, which accepts a last line without CR LF.
      if (end == std::string_view::npos || line.empty() ||
          line.find_first_of("\r\n") != std::string_view::npos) {
        return {ImageFault::LineEnd, number};
      }
      // A longer line could never be sent: BuildFdCommand returns 0 for it.
      if (line.size() > kMaxLineLength) {
        return {ImageFault::LineTooLong, number};
      }
      if (const ImageFault fault = Take(line, number); fault != ImageFault::None) {
        return {fault, number};
      }
      offset = end + kCrLf.size();
    }
    if (!ended_) {
      return {ImageFault::MissingEnd, number};
    }
    return {};
  }

  const std::vector<std::uint8_t>& memory() const { return memory_; }
  // One past the last data record's last byte.
  std::uint32_t dataEnd() const { return dataEnd_; }

private:
  ImageFault Take(std::string_view line, int number) {
    Record record;
    if (const ImageFault fault = ParseRecord(line, record); fault != ImageFault::None) {
      return fault;
    }
    if (ended_) {
      return ImageFault::RecordType; // nothing follows the S8
    }
    if (record.type == '8') {
      ended_ = true;
      // An S8 must be bare: data in it is told as a count fault, an address other than 0 as an
      // address fault.
      return record.dataSize() == 0 ? (record.address == 0 ? ImageFault::None : ImageFault::AddressOutside)
                                    : ImageFault::RecordCount;
    }
    // Only its position marks the header: ParseRecord lets S2 and S8 through, so it has the same
    // type as a data record.
    if (number == 1) {
      // The header: text at address 0, kept out of the memory.
      return record.address == 0 ? ImageFault::None : ImageFault::AddressOutside;
    }
    // Has to precede the copy, which relies on it to stay within the buffer. An end equal to
    // kImageMemorySize is allowed, as the last byte then lies just below it.
    const std::uint64_t end = std::uint64_t{record.address} + record.dataSize();
    if (end > kImageMemorySize) {
      return ImageFault::AddressOutside;
    }
    // Gaps are allowed, overlaps and steps back are not, so no byte is written twice. With
    // dataEnd_ at 0x20, a record at 0x20 passes and one at 0x1F is refused.
    if (seenData_ && record.address < dataEnd_) {
      return ImageFault::AddressOrder;
    }
    std::memcpy(memory_.data() + record.address, record.data(), record.dataSize());
    seenData_ = true;
    dataEnd_ = static_cast<std::uint32_t>(end);
    return ImageFault::None;
  }

  std::vector<std::uint8_t> memory_;
  std::uint32_t dataEnd_ = 0;
  bool seenData_ = false;
  bool ended_ = false;
};

// The 16-bit sum of the big-endian words below the sum word, as the scanner
// computes it.
std::uint16_t MemorySum(const std::vector<std::uint8_t>& memory) {
  // The cast on each step wraps the sum at 16 bits: 0xFFFF + 0x0002 becomes 0x0001.
  std::uint16_t sum = 0;
  for (std::size_t a = 0; a < kSumWordAddress; a += 2) {
    sum = static_cast<std::uint16_t>(sum + (memory[a] << 8 | memory[a + 1]));
  }
  return sum;
}

std::string HexWord(std::uint16_t word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[word >> 12], kHex[(word >> 8) & 0xF], kHex[(word >> 4) & 0xF], kHex[word & 0xF]};
}

// Any number but 1 gets firmware 2's sum, so callers must check n first. The view points into
// TargetVersionTable, and strnlen keeps it within the field.
std::string_view TargetSum(int n) noexcept {
  const TargetVersion& carried = TargetVersionTable[0];
  const char(&sum)[5] = n == 1 ? carried.firmware1Sum : carried.firmware2Sum;
  return {sum, ::strnlen(sum, sizeof sum)};
}

} // namespace

ImageVerdict CheckImage(std::string_view text, const ImageExpectation& expected) {
  RecordWalk walk;
  if (const ImageVerdict lines = walk.Walk(text); !lines.whole()) {
    return lines;
  }
  // If the data stopped short of the last byte, the sum word would be read at least partly from
  // the 0xFF fill.
  if (walk.dataEnd() != kImageMemorySize) {
    return {ImageFault::SumWordMissing, 0};
  }
  const std::vector<std::uint8_t>& memory = walk.memory();
  const auto word = static_cast<std::uint16_t>(memory[kSumWordAddress] << 8 | memory[kSumWordAddress + 1]);
  if (MemorySum(memory) != word) {
    return {ImageFault::SumWord, 0};
  }
  // The check above only shows that the image agrees with itself; an intact image of a version
  // with another sum is stopped here.
  if (HexWord(word) != expected.targetSum) {
    return {ImageFault::TargetSum, 0};
  }
  // Covers what a 16-bit sum cannot show, such as two swapped words or a changed header, which
  // never enters the memory.
  if (Sha256Hex(text) != expected.sha256) {
    return {ImageFault::Digest, 0};
  }
  return {};
}

ImageVerdict CheckCarriedImage(int n, std::string_view text) {
  // Refused here because TargetSum would take any other number for firmware 2.
  if (n != 1 && n != 2) {
    return {ImageFault::Digest, 0};
  }
  return CheckImage(text, {TargetSum(n), BuiltImageDigest(n)});
}

ImageVerdict CheckCarriedImage(int n) {
  const FirmwareImage image = FindFirmwareImage(n);
  // An image that is not carried gets the verdict of a whole one, so a caller that needs the image
  // must ask present() itself.
  return image.present() ? CheckCarriedImage(n, image.text()) : ImageVerdict{};
}

std::string_view BuiltImageDigest(int n) noexcept {
  switch (n) {
  case 1:
    return kBuiltImage1Sha256;
  case 2:
    return kBuiltImage2Sha256;
  default:
    return {};
  }
}

const char* ImageFaultText(ImageFault fault) noexcept {
  switch (fault) {
  case ImageFault::None:
    return "whole";
  case ImageFault::LineEnd:
    return "line end";
  case ImageFault::LineTooLong:
    return "line too long";
  case ImageFault::NotARecord:
    return "not a record";
  case ImageFault::RecordType:
    return "record type";
  case ImageFault::RecordCount:
    return "record count";
  case ImageFault::RecordChecksum:
    return "record checksum";
  case ImageFault::AddressOutside:
    return "address outside the image";
  case ImageFault::AddressOrder:
    return "address not ascending";
  case ImageFault::MissingEnd:
    return "no end record";
  case ImageFault::SumWordMissing:
    return "no sum word";
  case ImageFault::SumWord:
    return "sum word";
  case ImageFault::TargetSum:
    return "sum differs from the target";
  case ImageFault::Digest:
    return "digest";
  }
  // Reached by a value that matches no case; with no default label above, a compiler can warn
  // about an enumerator left out.
  return "digest";
}

std::string DamagedImageText(int n) {
  return texts::Fill(texts::image::kDamaged, {texts::image::kNumber[n == 2 ? 1 : 0]});
}

std::string DescribeVerdict(const ImageVerdict& verdict) {
  std::string text = ImageFaultText(verdict.fault);
  if (verdict.line > 0) {
    text += " at line " + std::to_string(verdict.line);
  }
  return text;
}

} // namespace update
