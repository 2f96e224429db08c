/*
 * Builds a whole ZIP archive in memory from a list of members. PackZip makes one pass over them,
 * writing each member's header and bytes to the output while collecting its directory record in a
 * second string. That directory goes after the last member, followed by the end record that tells
 * readers where it starts.
 */
#include "platform/archive.h"

#include <array>
#include <ctime>

namespace platform {

namespace {

// Entry n is what byte n becomes after eight shift steps, lowest bit first, so that Crc32 can take
// a whole byte per lookup.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Entries are stored: the bundle is small and text compresses well enough in
// whatever mails it on; no compressor to carry on Windows.
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kUtf8Names = 1u << 11;
// ZIP64 is not written: a bundle is kept far below 4 GiB and 65535 entries.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// ZIP numbers are little-endian: 0x02014b50 goes out as 50 4B 01 02, which begins with the letters
// "PK".
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = (1 << 5) | 1; // 1980-01-01, the earliest there is
};

// Takes seconds since 1970 and keeps them as UTC. A time that cannot be converted or expressed
// gives the default date.
DosTime DosTimeOf(std::int64_t seconds) {
  DosTime dos;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
#if defined(_WIN32)
  if (gmtime_s(&tm, &t) != 0) {
    return dos;
  }
#else
  if (gmtime_r(&t, &tm) == nullptr) {
    return dos;
  }
#endif
  const int year = tm.tm_year + 1900;
  // The year has seven bits counted from 1980, hence 2107 as the last.
  if (year < 1980 || year > 2107) {
    return dos;
  }
  // Seconds are kept in steps of two to fit five bits: 13:45:31 becomes 0x6DAF and reads back as
  // 13:45:30.
  dos.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  dos.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return dos;
}

} // namespace

// The inversions on entry and exit cancel out between calls, so passing one block's result as
// `crc` for the next gives the checksum of both joined.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc = kCrcTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  }
  return ~crc;
}

std::string PackZip(const std::vector<ArchiveMember>& members) {
  std::string out;
  std::string central;
  for (const ArchiveMember& m : members) {
    const std::uint32_t crc = Crc32(m.bytes.data(), m.bytes.size());
    const auto size = static_cast<std::uint32_t>(m.bytes.size());
    // Taken before the header is appended: the directory record must point at the header's first
    // byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const DosTime when = DosTimeOf(m.mtime);
    const auto nameSize = static_cast<std::uint16_t>(m.name.size());

    Put32(out, kLocalHeader);
    Put16(out, kVersionNeeded);
    Put16(out, kUtf8Names);
    Put16(out, kStored);
    Put16(out, when.time);
    Put16(out, when.date);
    Put32(out, crc);
    // Compressed and uncompressed size, equal because entries are stored.
    Put32(out, size);
    Put32(out, size);
    Put16(out, nameSize);
    Put16(out, 0);
    out.append(m.name, 0, nameSize);
    out += m.bytes;

    Put32(central, kCentralHeader);
    Put16(central, (3u << 8) | kVersionNeeded); // made by: Unix, so the mode below counts
    Put16(central, kVersionNeeded);
    Put16(central, kUtf8Names);
    Put16(central, kStored);
    Put16(central, when.time);
    Put16(central, when.date);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, nameSize);
    Put16(central, 0);              // extra
    Put16(central, 0);              // comment
    Put16(central, 0);              // disk
    Put16(central, 0);              // internal attributes
    Put32(central, 0100600u << 16); // a regular file, rw for its owner
    Put32(central, offset);
    central.append(m.name, 0, nameSize);
  }
  // Must be read before the directory is appended, while the output's end is still the directory's
  // start.
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  const auto count = static_cast<std::uint16_t>(members.size());
  Put32(out, kEndOfCentral);
  Put16(out, 0);
  Put16(out, 0);
  // Entries on this disk and in total, the same in a one-part archive.
  Put16(out, count);
  Put16(out, count);
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

} // namespace platform
