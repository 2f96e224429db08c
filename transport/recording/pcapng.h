#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// The blocks of a recording (docs/recordings.md): little-endian pcapng, one
// section, interface 0 the scanner's transfers as the Linux usbmon gives them
// (64-byte header), interface 1 the events as lines of text. Pure byte
// building: it knows no file and no clock.
namespace recording {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kSectionHeaderType = 0x0A0D0D0A;
inline constexpr std::uint32_t kInterfaceType = 1;
inline constexpr std::uint32_t kPacketType = 6;
// A block of the local-use range: readers pass over it. It stands for the
// part of the file not written yet.
inline constexpr std::uint32_t kUnwrittenType = 0x80000F11;
inline constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
inline constexpr std::uint16_t kLinkUsbMmapped = 220;
inline constexpr std::uint16_t kLinkUser0 = 147;
inline constexpr std::uint32_t kUsbInterface = 0;
inline constexpr std::uint32_t kEventInterface = 1;
inline constexpr std::size_t kUsbHeaderSize = 64;
// Every block has its type, its length and its length again.
inline constexpr std::size_t kBlockOverhead = 12;
inline constexpr std::size_t kMinBlockSize = kBlockOverhead;
// An option's value is at most this long; longer comments are cut.
inline constexpr std::size_t kMaxOptionValue = 0xFFFC;

// How a transfer ended, as the completion's status and comment.
enum class Status : std::uint8_t { kDone, kTimedOut, kCancelled, kUnplugged, kFailed };

// The status a completion carries: 0, -110, -2, -19 or -71.
std::int32_t UsbStatus(Status status) noexcept;

struct SectionFacts {
  std::string_view system;      // shb_os
  std::string_view application; // shb_userappl
  // opt_comment options, "key: value" each, in this order.
  std::vector<std::pair<std::string_view, std::string_view>> comments;
};

// The section header and the two interfaces, appended to out.
void AppendHead(Bytes& out, const SectionFacts& facts);

enum class TransferType : std::uint8_t { kControl = 2, kBulk = 3 };

// One usbmon packet: a submission ('S') or a completion ('C').
struct UsbPacket {
  std::uint64_t urbId = 0;
  bool completion = false;
  TransferType type = TransferType::kBulk;
  std::uint8_t endpoint = 0; // bit 7 set: IN
  std::uint8_t device = 0;
  std::uint16_t bus = 0;
  const std::uint8_t* setup = nullptr; // 8 setup bytes, for a control submission
  std::int32_t status = 0;             // -115 (in progress) for a submission
  std::uint32_t urbLength = 0;         // the transfer's length (asked for, or done)
  const std::uint8_t* data = nullptr;  // the bytes in this packet
  std::uint32_t captured = 0;          // how many of them
  std::uint32_t dataLength = 0;        // how many there were before any cut
  std::uint64_t micros = 0;            // UTC, microseconds since 1970
  std::string_view comment;            // none when empty
};

inline constexpr std::int32_t kInProgress = -115;

// Appends the packet's block; what it adds is PacketBlockSize(packet).
void AppendUsbPacket(Bytes& out, const UsbPacket& packet);
std::size_t UsbPacketBlockSize(const UsbPacket& packet) noexcept;

// One event: its text (made safe: no control bytes, valid UTF-8) is both the
// packet's bytes and its comment.
void AppendEvent(Bytes& out, std::uint64_t micros, std::string_view line);
std::size_t EventBlockSize(std::string_view line) noexcept;

// The text as it goes into the file: every control byte and every byte that
// is not part of valid UTF-8 becomes '?', cut to kMaxOptionValue bytes.
void AppendSafeText(Bytes& out, std::string_view text);

// The comment of a completion with that status ("timed out", ...; empty for
// done); error: the system's error code, named for kFailed. Written into
// buffer when it needs one.
std::string_view StatusComment(Status status, std::uint32_t error, char (&buffer)[40]) noexcept;

// The descriptors' two control transfers' setup bytes (GET_DESCRIPTOR of the
// device, of the configuration) for a transfer of `length` bytes.
void DescriptorSetup(std::uint8_t setup[8], bool configuration, std::uint16_t length) noexcept;

} // namespace recording
