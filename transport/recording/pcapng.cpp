/*
 * Builds the blocks of a little-endian pcapng stream by appending bytes to a vector the caller
 * owns. A block starts with its type and a zero length, takes its body and options, and is then
 * padded, closed with its length and patched at the front. Option text passes through one filter
 * that replaces control bytes and broken UTF-8. The head has to come before the packets, because
 * they name their interface by its position there.
 */
#include "transport/recording/pcapng.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace recording {

namespace {

constexpr std::uint16_t kOptEnd = 0;
constexpr std::uint16_t kOptComment = 1;
constexpr std::uint16_t kShbOs = 3;
constexpr std::uint16_t kShbUserAppl = 4;
constexpr std::uint16_t kIfName = 2;
constexpr std::uint16_t kIfTsResol = 9;

constexpr std::size_t Padded(std::size_t n) noexcept {
  return (n + 3) & ~std::size_t{3};
}

void Put8(Bytes& out, std::uint8_t v) {
  out.push_back(v);
}
void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void Put64(Bytes& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}
void PutBytes(Bytes& out, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}
// Pads by the size of the whole vector, not of the block, so a block has to start at a multiple of
// four. EndBlock leaves the vector at such a size, which keeps the next block aligned.
void Pad(Bytes& out) {
  while (out.size() % 4 != 0) {
    out.push_back(0);
  }
}
void Set32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// A block begins: its type and a length filled in by EndBlock.
std::size_t BeginBlock(Bytes& out, std::uint32_t type) {
  const std::size_t start = out.size();
  Put32(out, type);
  Put32(out, 0);
  return start;
}
void EndBlock(Bytes& out, std::size_t start) {
  Pad(out);
  // The 4 counts the trailing length itself, which is not written yet. The "usb" interface block
  // has 36 bytes at this point and gets length 40.
  const auto length = static_cast<std::uint32_t>(out.size() - start + 4);
  Put32(out, length);
  Set32(out, start + 4, length);
}

// How many bytes of text make safe text's worth up to the limit.
std::size_t SafeLength(std::string_view text) noexcept {
  return text.size() < kMaxOptionValue ? text.size() : kMaxOptionValue;
}

// The length of a valid UTF-8 sequence starting at text[i], or 0.
std::size_t Utf8Sequence(std::string_view text, std::size_t i) noexcept {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  std::uint32_t min = 0;
  // C0 and C1 could only begin overlong forms, and F5 and above only codes past 10FFFF; they end
  // in the last branch, as stray continuation bytes do.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > text.size()) {
    return 0;
  }
  // Keeps the payload bits of the first byte: five, four or three for n of 2, 3 or 4. E2 82 AC
  // gives 2, then 0x82, then 0x20AC.
  std::uint32_t code = c & (0x7Fu >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (t & 0x3Fu);
  }
  // Rejects a value that fits a shorter form, such as E0 80 80, and the UTF-16 surrogates, which
  // UTF-8 does not allow.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return n;
}

// An option whose value is safe text.
void PutTextOption(Bytes& out, std::uint16_t code, std::string_view text) {
  const std::size_t at = out.size();
  Put16(out, code);
  Put16(out, 0);
  const std::size_t begin = out.size();
  AppendSafeText(out, text);
  // Measured before padding, since the option length excludes the pad bytes. It fits 16 bits
  // because AppendSafeText adds at most 0xFFFC.
  const auto length = static_cast<std::uint16_t>(out.size() - begin);
  out[at + 2] = static_cast<std::uint8_t>(length);
  out[at + 3] = static_cast<std::uint8_t>(length >> 8);
  Pad(out);
}

void PutEndOfOptions(Bytes& out) {
  Put16(out, kOptEnd);
  Put16(out, 0);
}

// High word first, unlike Put64: pcapng stores a timestamp as two 32-bit halves in this order.
void PutTimestamp(Bytes& out, std::uint64_t micros) {
  Put32(out, static_cast<std::uint32_t>(micros >> 32));
  Put32(out, static_cast<std::uint32_t>(micros));
}

void AppendInterface(Bytes& out, std::uint16_t linkType, std::string_view name) {
  const std::size_t start = BeginBlock(out, kInterfaceType);
  Put16(out, linkType);
  Put16(out, 0);
  Put32(out, 0); // no snap length
  PutTextOption(out, kIfName, name);
  Put16(out, kIfTsResol);
  Put16(out, 1);
  Put8(out, 6); // microseconds
  Pad(out);
  PutEndOfOptions(out);
  EndBlock(out, start);
}

} // namespace

// Negative Linux errno values, as usbmon reports them: ETIMEDOUT, ENOENT, ENODEV, and EPROTO for
// other failures.
std::int32_t UsbStatus(Status status) noexcept {
  switch (status) {
  case Status::kDone:
    return 0;
  case Status::kTimedOut:
    return -110;
  case Status::kCancelled:
    return -2;
  case Status::kUnplugged:
    return -19;
  case Status::kFailed:
    break;
  }
  return -71;
}

// For kFailed the result points into buffer, so buffer has to outlive it. The longest text, with
// error 4294967295, takes 24 characters and fits.
std::string_view StatusComment(Status status, std::uint32_t error, char (&buffer)[40]) noexcept {
  switch (status) {
  case Status::kDone:
    return {};
  case Status::kTimedOut:
    return "timed out";
  case Status::kCancelled:
    return "cancelled";
  case Status::kUnplugged:
    return "unplugged";
  case Status::kFailed:
    break;
  }
  const int n = std::snprintf(buffer, sizeof buffer, "failed: error %lu", static_cast<unsigned long>(error));
  return {buffer, n > 0 ? static_cast<std::size_t>(n) : 0};
}

// Adds one byte for each byte read, so the output is as long as the input up to the limit. A bad
// byte is replaced alone, and the one after it is tried as a new start.
void AppendSafeText(Bytes& out, std::string_view text) {
  const std::size_t limit = SafeLength(text);
  std::size_t i = 0;
  while (i < limit) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      Put8(out, c < 0x20 || c == 0x7F ? static_cast<std::uint8_t>('?') : c);
      ++i;
      continue;
    }
    const std::size_t n = Utf8Sequence(text, i);
    // A sequence that crosses the limit is not copied in part: its bytes before the limit become
    // '?' one by one.
    if (n == 0 || i + n > limit) {
      Put8(out, '?');
      ++i;
      continue;
    }
    PutBytes(out, text.data() + i, n);
    i += n;
  }
}

void AppendHead(Bytes& out, const SectionFacts& facts) {
  const std::size_t start = BeginBlock(out, kSectionHeaderType);
  Put32(out, kByteOrderMagic);
  Put16(out, 1);
  Put16(out, 0);
  Put64(out, ~std::uint64_t{0}); // the section's length is not known
  for (const auto& [key, value] : facts.comments) {
    std::string line;
    line.reserve(key.size() + 2 + value.size());
    line.append(key).append(": ").append(value);
    PutTextOption(out, kOptComment, line);
  }
  PutTextOption(out, kShbOs, facts.system);
  PutTextOption(out, kShbUserAppl, facts.application);
  PutEndOfOptions(out);
  EndBlock(out, start);
  // Order matters: these become interfaces 0 and 1, the numbers kUsbInterface and kEventInterface
  // put in packets.
  AppendInterface(out, kLinkUsbMmapped, "usb");
  AppendInterface(out, kLinkUser0, "events");
}

// The 20 bytes are interface, timestamp and the two lengths. Five captured bytes without a comment
// give 12 + 20 + 72 = 104, the exact size; with a comment the result is an upper bound.
std::size_t UsbPacketBlockSize(const UsbPacket& packet) noexcept {
  std::size_t size = kBlockOverhead + 20 + Padded(kUsbHeaderSize + packet.captured);
  if (!packet.comment.empty()) {
    size += 4 + Padded(SafeLength(packet.comment) * 3) + 4; // at most: every byte could grow
  }
  return size;
}

void AppendUsbPacket(Bytes& out, const UsbPacket& packet) {
  const std::size_t start = BeginBlock(out, kPacketType);
  Put32(out, kUsbInterface);
  PutTimestamp(out, packet.micros);
  Put32(out, static_cast<std::uint32_t>(kUsbHeaderSize + packet.captured));
  Put32(out, static_cast<std::uint32_t>(kUsbHeaderSize + packet.dataLength));
  // The usbmon header (linux/usb/mon.h, struct mon_bin_hdr).
  Put64(out, packet.urbId);
  Put8(out, packet.completion ? 'C' : 'S');
  Put8(out, static_cast<std::uint8_t>(packet.type));
  Put8(out, packet.endpoint);
  Put8(out, packet.device);
  Put16(out, packet.bus);
  Put8(out, packet.setup != nullptr ? 0 : '-');
  // No bytes here: '<' they come with the completion, '>' they went with the submission.
  Put8(out, packet.captured > 0 ? 0 : (packet.completion ? '>' : '<'));
  Put64(out, packet.micros / 1000000);
  Put32(out, static_cast<std::uint32_t>(packet.micros % 1000000));
  Put32(out, static_cast<std::uint32_t>(packet.status));
  Put32(out, packet.urbLength);
  Put32(out, packet.captured);
  if (packet.setup != nullptr) {
    PutBytes(out, packet.setup, 8);
  } else {
    Put64(out, 0);
  }
  Put32(out, 0); // interval
  Put32(out, 0); // start frame
  Put32(out, 0); // transfer flags
  Put32(out, 0); // iso descriptors
  if (packet.captured > 0) {
    PutBytes(out, packet.data, packet.captured);
  }
  Pad(out);
  if (!packet.comment.empty()) {
    PutTextOption(out, kOptComment, packet.comment);
    PutEndOfOptions(out);
  }
  EndBlock(out, start);
}

std::size_t EventBlockSize(std::string_view line) noexcept {
  const std::size_t text = Padded(SafeLength(line) * 3);
  return kBlockOverhead + 20 + text + 4 + text + 4;
}

void AppendEvent(Bytes& out, std::uint64_t micros, std::string_view line) {
  const std::size_t start = BeginBlock(out, kPacketType);
  Put32(out, kEventInterface);
  PutTimestamp(out, micros);
  // Both lengths are patched once the filtered text is in place; they are equal, so a cut line is
  // not marked as cut.
  const std::size_t lengths = out.size();
  Put32(out, 0);
  Put32(out, 0);
  const std::size_t begin = out.size();
  AppendSafeText(out, line);
  const auto n = static_cast<std::uint32_t>(out.size() - begin);
  Set32(out, lengths, n);
  Set32(out, lengths + 4, n);
  Pad(out);
  PutTextOption(out, kOptComment, line);
  PutEndOfOptions(out);
  EndBlock(out, start);
}

// setup must have room for 8 bytes. Two-byte fields go low byte first, so the descriptor type is
// in setup[3], above the index, and a length of 18 ends the bytes with 0x12, 0x00.
void DescriptorSetup(std::uint8_t setup[8], bool configuration, std::uint16_t length) noexcept {
  setup[0] = 0x80; // device to host, standard, device
  setup[1] = 0x06; // GET_DESCRIPTOR
  setup[2] = 0;    // index
  setup[3] = configuration ? 2 : 1;
  setup[4] = 0;
  setup[5] = 0;
  setup[6] = static_cast<std::uint8_t>(length);
  setup[7] = static_cast<std::uint8_t>(length >> 8);
}

} // namespace recording
