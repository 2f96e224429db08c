/*
 * Turns the bytes of a pcapng capture into one result: the section's texts, the interfaces and the
 * packets with their times in microseconds. A Reader walks the bytes block by block; Block checks
 * the framing and hands the body to Section, Interface or Packet, which add to the shared result.
 * The section header has to come first, and an interface before its packets, since a packet's time
 * is scaled by its interface's resolution. Malformed content ends the walk but keeps what was read
 * before it, with the byte offset and the reason in the result's stopped text.
 */
#include "sim/pcapng.h"

#include <fstream>
#include <limits>
#include <optional>

namespace sim {

namespace {

// The same four bytes in either byte order, so a section header is recognised before its byte
// order is known.
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 1;
constexpr std::uint32_t kSimplePacket = 3;
constexpr std::uint32_t kNameResolution = 4;
constexpr std::uint32_t kInterfaceStatistics = 5;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint32_t kDecryptionSecrets = 0x0000000A;
constexpr std::uint32_t kCustomCopyable = 0x00000BAD;
constexpr std::uint32_t kCustom = 0x40000BAD;
// A single bit to test, not one block type: any type with the top bit set matches.
constexpr std::uint32_t kLocalUse = 0x80000000;
constexpr std::uint32_t kLittleEndianMagic = 0x1A2B3C4D;
constexpr std::uint32_t kBigEndianMagic = 0x4D3C2B1A;

// Block types that carry nothing for a replay; read past.
constexpr std::uint32_t kSkipped[] = {kSimplePacket,      kNameResolution, kInterfaceStatistics,
                                      kDecryptionSecrets, kCustomCopyable, kCustom};

constexpr std::uint16_t kEndOfOptions = 0;
constexpr std::uint16_t kComment = 1;
constexpr std::uint16_t kShbOs = 3;
constexpr std::uint16_t kShbUserAppl = 4;
constexpr std::uint16_t kIfTsResol = 9;

// Put together from bytes, so the host's byte order and alignment don't matter. Nothing is
// range-checked here: callers make sure that the bytes exist.
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
std::size_t Padded(std::size_t n) {
  return (n + 3) & ~static_cast<std::size_t>(3);
}

// The value is a view into the bytes being read and excludes the padding.
struct Option {
  std::uint16_t code;
  std::string_view value;
};

// The options from `at` to the end of the body; nothing when one runs past it.
std::optional<std::vector<Option>> Options(std::string_view body, std::size_t at) {
  std::vector<Option> options;
  while (at + 4 <= body.size()) {
    const std::uint16_t code = U16(body, at);
    const std::uint16_t length = U16(body, at + 2);
    at += 4;
    // The end marker is optional: a list that stops exactly at the body's end is accepted too.
    // Whatever follows a marker is ignored.
    if (code == kEndOfOptions) {
      return options;
    }
    // The loop condition keeps `at` within the body, so this subtraction can't wrap.
    if (Padded(length) > body.size() - at) {
      return std::nullopt;
    }
    options.push_back({code, body.substr(at, length)});
    at += Padded(length);
  }
  // One to three bytes are left, too few for an option's code and length.
  if (at != body.size()) {
    return std::nullopt;
  }
  return options;
}

// 10^-n or 2^-n seconds per tick; nothing for a resolution finer than a
// 64-bit count can say.
std::optional<std::uint64_t> TicksPerSecond(std::uint8_t resolution) {
  // The top bit picks base 2 over base 10, the other seven are the exponent: 0x06 gives 1000000
  // ticks per second, 0x8A gives 1024.
  const unsigned n = resolution & 0x7F;
  if (resolution & 0x80) {
    return n < 64 ? std::optional<std::uint64_t>(std::uint64_t{1} << n) : std::nullopt;
  }
  // 10^19 is the largest power of ten that fits in 64 bits.
  if (n > 19) {
    return std::nullopt;
  }
  std::uint64_t t = 1;
  for (unsigned i = 0; i < n; ++i) {
    t *= 10;
  }
  return t;
}

// Works in floating point because ticks times a million can overflow 64 bits. Times too large for
// the result are held at its maximum, as converting them would be undefined. 1500 ticks at 1000
// per second give 1500000.
std::int64_t Micros(std::uint64_t ticks, std::uint64_t perSecond) {
  const long double us = static_cast<long double>(ticks) * 1e6L / static_cast<long double>(perSecond);
  constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  return us >= kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(us);
}

std::string Hex32(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    s += kDigits[(v >> shift) & 0xF];
  }
  return s;
}

// Good for one Read, which moves the result out. The bytes are not copied and must outlive the
// reader.
class Reader {
public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  PcapngFile Read() {
    if (bytes_.size() > kPcapngMaxFileSize) {
      return Stop(0, "larger than " + std::to_string(kPcapngMaxFileSize >> 20) + " MiB");
    }
    if (bytes_.empty()) {
      return Stop(0, "an empty file");
    }
    std::size_t at = 0;
    while (at < bytes_.size()) {
      // A block that succeeds moves `at` on by at least 12, so the loop ends. One that fails has
      // already set the stopped text.
      if (!Block(at)) {
        return std::move(file_);
      }
    }
    return std::move(file_);
  }

private:
  PcapngFile Stop(std::size_t at, const std::string& why) {
    file_.stopped = "byte " + std::to_string(at) + ": " + why;
    return std::move(file_);
  }

  bool Fail(std::size_t at, const std::string& why) {
    file_.stopped = "byte " + std::to_string(at) + ": " + why;
    return false;
  }

  // Reads the block at `at` and moves past it; false where reading stops.
  bool Block(std::size_t& at) {
    const std::size_t left = bytes_.size() - at;
    // Type, length and the repeated length take 12 bytes, which also covers the magic read below
    // at offset 8.
    if (left < 12) {
      return Fail(at, "a block cut short (" + std::to_string(left) + " bytes left)");
    }
    const std::uint32_t type = U32(bytes_, at);
    if (type == 0 && bytes_.find_first_not_of('\0', at) == std::string_view::npos) {
      return Fail(at, "zero bytes to the end (" + std::to_string(left) + " bytes)");
    }
    if (!sawSection_ && type != kSectionHeader) {
      return Fail(at, "not a pcapng file: no section header first (block type " + Hex32(type) + ")");
    }
    // Checked before the length, which would be misread in a big-endian file: 28 would come out as
    // 469762048 and hide the real reason.
    if (type == kSectionHeader && !sawSection_) {
      const std::uint32_t magic = U32(bytes_, at + 8);
      if (magic == kBigEndianMagic) {
        return Fail(at, "a big-endian section (recordings are little-endian)");
      }
      if (magic != kLittleEndianMagic) {
        return Fail(at, "not a pcapng section header");
      }
    }
    const std::uint32_t length = U32(bytes_, at + 4);
    // A length below 12 would make the body size below wrap around.
    if (length < 12 || length % 4 != 0) {
      return Fail(at, "block length " + std::to_string(length) + " is not a block's");
    }
    // Has to precede the next check, which reads the block's last four bytes.
    if (length > left) {
      return Fail(at, "a block of " + std::to_string(length) + " bytes with " + std::to_string(left) +
                          " left (cut short)");
    }
    if (U32(bytes_, at + length - 4) != length) {
      return Fail(at, "the block's lengths at its start and end differ");
    }
    const std::string_view body = bytes_.substr(at + 8, length - 12);
    bool ok = true;
    switch (type) {
    case kSectionHeader:
      ok = Section(at, body);
      break;
    case kInterfaceDescription:
      ok = Interface(at, body);
      break;
    case kEnhancedPacket:
      ok = Packet(at, body);
      break;
    default:
      ok = Known(type) || Fail(at, "unknown block type " + Hex32(type));
      break;
    }
    if (ok) {
      at += length;
    }
    return ok;
  }

  // A type that is neither listed nor for local use stops the reading instead of being skipped:
  // 0x80000001 passes, 0x00000002 doesn't.
  static bool Known(std::uint32_t type) {
    // Blocks for local use (the recorder's unwritten rest of a file, say)
    // are passed over, as pcapng readers do.
    if ((type & kLocalUse) != 0) {
      return true;
    }
    for (std::uint32_t t : kSkipped) {
      if (t == type) {
        return true;
      }
    }
    return false;
  }

  bool Section(std::size_t at, std::string_view body) {
    if (sawSection_) {
      return Fail(at, "a second section (a recording has one)");
    }
    if (body.size() < 16) {
      return Fail(at, "a section header too short");
    }
    // Only the major version counts; the minor version and the section length, up to byte 16, are
    // not looked at.
    if (U16(body, 4) != 1) {
      return Fail(at, "section version " + std::to_string(U16(body, 4)) + " (1 is read)");
    }
    const auto options = Options(body, 16);
    if (!options) {
      return Fail(at, "a section header option runs past its block");
    }
    sawSection_ = true;
    // Every comment is kept in file order; of a repeated system or application text the last one
    // wins.
    for (const Option& o : *options) {
      if (o.code == kComment) {
        file_.comments.emplace_back(o.value);
      } else if (o.code == kShbOs) {
        file_.os = std::string(o.value);
      } else if (o.code == kShbUserAppl) {
        file_.application = std::string(o.value);
      }
    }
    return true;
  }

  bool Interface(std::size_t at, std::string_view body) {
    if (body.size() < 8) {
      return Fail(at, "an interface description too short");
    }
    PcapngInterface i;
    i.linkType = U16(body, 0);
    const auto options = Options(body, 8);
    if (!options) {
      return Fail(at, "an interface option runs past its block");
    }
    for (const Option& o : *options) {
      // Without this option the interface keeps its default tick rate.
      if (o.code == kIfTsResol && o.value.size() == 1) {
        const auto t = TicksPerSecond(static_cast<std::uint8_t>(o.value[0]));
        if (!t) {
          return Fail(at, "a time stamp resolution finer than can be counted");
        }
        i.ticksPerSecond = *t;
      }
    }
    // Packets name an interface by its position in this list, so descriptions are stored in file
    // order.
    file_.interfaces.push_back(i);
    return true;
  }

  bool Packet(std::size_t at, std::string_view body) {
    if (body.size() < 20) {
      return Fail(at, "a packet block too short");
    }
    PcapngPacket p;
    p.offset = at;
    p.interface = U32(body, 0);
    // Guards the lookup of the tick rate below.
    if (p.interface >= file_.interfaces.size()) {
      return Fail(at, "a packet of interface " + std::to_string(p.interface) + ", which is not described");
    }
    // The high half comes first: halves 1 and 5 make 4294967301 ticks.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(U32(body, 4)) << 32) | U32(body, 8);
    p.micros = Micros(ticks, file_.interfaces[p.interface].ticksPerSecond);
    const std::uint32_t captured = U32(body, 12);
    // The second test matters where size_t has 32 bits: there Padded wraps to 0 for lengths from
    // 0xFFFFFFFD up.
    if (Padded(captured) > body.size() - 20 || captured > body.size()) {
      return Fail(at, "a packet of " + std::to_string(captured) + " bytes in a block of " +
                          std::to_string(body.size() + 12));
    }
    p.data = std::string(body.substr(20, captured));
    // Options start after the padded data: with 5 bytes captured, at 28.
    const auto options = Options(body, 20 + Padded(captured));
    if (!options) {
      return Fail(at, "a packet option runs past its block");
    }
    for (const Option& o : *options) {
      // The first comment that isn't empty is kept, later ones are dropped.
      if (o.code == kComment && p.comment.empty()) {
        p.comment = std::string(o.value);
      }
    }
    file_.packets.push_back(std::move(p));
    return true;
  }

  std::string_view bytes_;
  PcapngFile file_;
  bool sawSection_ = false;
};

} // namespace

PcapngFile ReadPcapng(std::string_view bytes) {
  return Reader(bytes).Read();
}

// False means that the file couldn't be opened or is too large; `file` is then untouched.
// Malformed content still returns true, so callers have to look at the stopped text. `error` may
// be null.
bool ReadPcapngFile(const std::string& path, PcapngFile* file, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) {
      *error = "cannot read " + path;
    }
    return false;
  }
  std::string bytes;
  char chunk[64 * 1024];
  // The last, partly filled chunk makes read fail, but gcount still tells how much of it arrived.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Tested after each chunk, so an oversized file is given up at most one chunk past the limit.
    if (bytes.size() > kPcapngMaxFileSize) {
      if (error) {
        *error = path + ": larger than " + std::to_string(kPcapngMaxFileSize >> 20) + " MiB";
      }
      return false;
    }
  }
  *file = ReadPcapng(bytes);
  return true;
}

} // namespace sim
