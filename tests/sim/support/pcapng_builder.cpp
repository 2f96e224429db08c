/*
 * Assembles a pcapng capture in memory, piece by piece, and writes it to a file. The constructor
 * lays down the section header and two interfaces, and later calls append packet blocks to bytes_
 * in call order. USB transfers go to interface 0 as a submission and a completion that share an id
 * from nextUrb_, while event lines go to interface 1. Numbers are written low byte first, whatever
 * the host.
 */
#include "tests/sim/support/pcapng_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace tq::test {

namespace {

void Put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}

void Put32(std::string& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}

void Put64(std::string& b, std::uint64_t v) {
  Put32(b, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
  Put32(b, static_cast<std::uint32_t>(v >> 32));
}

// Pads to a multiple of 4 counted from the start of the string, so the string must itself start on
// such a boundary in the file.
void Pad(std::string& b) {
  while (b.size() % 4 != 0) {
    b += '\0';
  }
}

void PutOption(std::string& b, std::uint16_t code, const std::string& value) {
  Put16(b, code);
  // The stored length is that of the value without its padding, as pcapng requires; a reader
  // rounds it up by itself.
  Put16(b, static_cast<std::uint16_t>(value.size()));
  b += value;
  Pad(b);
}

std::string WithLengths(std::uint32_t type, const std::string& body) {
  std::string block;
  // The 12 bytes are the type and the two copies of the length. The body is not padded here, so it
  // must already be a multiple of 4.
  const auto length = static_cast<std::uint32_t>(12 + body.size());
  Put32(block, type);
  Put32(block, length);
  block += body;
  Put32(block, length);
  return block;
}

std::string InterfaceBlock(std::uint16_t linkType, const std::string& name) {
  std::string body;
  Put16(body, linkType);
  Put16(body, 0);
  // A snapshot length of 0 means no limit.
  Put32(body, 0);
  PutOption(body, 2, name);              // if_name
  PutOption(body, 9, std::string(1, 6)); // if_tsresol: microseconds
  // An option with code 0 and length 0 ends the list.
  Put32(body, 0);
  return WithLengths(1, body);
}

std::string Text(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

} // namespace

std::string PcapngBuilder::SectionHeader(const std::vector<std::string>& comments) {
  std::string body;
  // The byte-order magic, stored as 4D 3C 2B 1A, tells a reader that the section is little-endian.
  Put32(body, 0x1A2B3C4D);
  Put16(body, 1);
  Put16(body, 0);
  // All ones means that the section length is not given, so blocks can be appended without coming
  // back to this header.
  Put64(body, ~std::uint64_t{0});
  for (const std::string& c : comments) {
    PutOption(body, 1, c);
  }
  PutOption(body, 3, "Linux 6.1.0-28-amd64 x86_64");
  PutOption(body, 4, "rv38-update-cli 1.4.0");
  Put32(body, 0);
  return WithLengths(0x0A0D0D0A, body);
}

std::string PcapngBuilder::PacketBlock(std::uint32_t interface, std::int64_t us, const std::string& data,
                                       const std::string& comment) {
  std::string body;
  Put32(body, interface);
  // The timestamp is split into two 32-bit halves, the high one first, though each half is itself
  // little-endian.
  Put32(body, static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) >> 32));
  Put32(body, static_cast<std::uint32_t>(us & 0xFFFFFFFF));
  // Captured and original length are equal, so no packet looks cut short.
  Put32(body, static_cast<std::uint32_t>(data.size()));
  Put32(body, static_cast<std::uint32_t>(data.size()));
  body += data;
  Pad(body);
  if (!comment.empty()) {
    PutOption(body, 1, comment);
    Put32(body, 0);
  }
  return WithLengths(6, body);
}

std::string PcapngBuilder::Urb(std::uint64_t id, char type, std::uint8_t transfer, std::uint8_t endpoint,
                               int status, const std::string& data, const std::string& setup) {
  // Lays out the 64-byte usbmon header that link type 220 calls for, with the data right behind
  // it. Field order and widths must stay as they are, since a reader finds the fields by offset.
  std::string h;
  Put64(h, id);
  h += type;
  h += static_cast<char>(transfer);
  h += static_cast<char>(endpoint);
  h += '\0'; // device number: not on USB
  Put16(h, 0);
  // In both flags zero means present: a setup packet or data follows. Another character marks it
  // as absent.
  h += static_cast<char>(setup.empty() ? '-' : 0);
  h += static_cast<char>(data.empty() ? '<' : 0);
  Put64(h, 0);
  Put32(h, 0);
  Put32(h, static_cast<std::uint32_t>(status));
  Put32(h, static_cast<std::uint32_t>(data.size()));
  Put32(h, static_cast<std::uint32_t>(data.size()));
  std::string s = setup;
  // The setup field takes 8 bytes even when there is no setup packet.
  s.resize(8, '\0');
  h += s;
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  return h + data;
}

PcapngBuilder::PcapngBuilder() {
  bytes_ = SectionHeader({"recording: 1", "tool: rv38-update-cli 1.4.0"});
  // The order matters: packet blocks name their interface by its position, 0 for "usb" and 1 for
  // "events".
  bytes_ += InterfaceBlock(220, "usb");
  bytes_ += InterfaceBlock(147, "events");
}

PcapngBuilder& PcapngBuilder::Command(const std::string& bytes, std::int64_t us, int status) {
  const std::uint64_t id = nextUrb_++;
  // For an OUT transfer the data travels with the submission, whose status -115 is Linux's "in
  // progress". The completion carries just the result.
  bytes_ += PacketBlock(0, us, Urb(id, 'S', 3, 0x02, -115, bytes));
  bytes_ += PacketBlock(0, us, Urb(id, 'C', 3, 0x02, status, {}));
  return *this;
}

PcapngBuilder& PcapngBuilder::Answer(const std::string& bytes, std::int64_t us, int status) {
  const std::uint64_t id = nextUrb_++;
  bytes_ += PacketBlock(0, us, Urb(id, 'S', 3, 0x81, -115, {}));
  const char* comment = status == -110 ? "timed out" : status == -19 ? "unplugged" : "";
  // For an IN transfer the data comes with the completion. Status -110 is a time-out and -19 a
  // missing device on Linux, and both get a comment on the packet.
  bytes_ += PacketBlock(0, us, Urb(id, 'C', 3, 0x81, status, bytes), comment);
  return *this;
}

PcapngBuilder& PcapngBuilder::Event(const std::string& line, std::int64_t us) {
  // The line is stored both as packet data and as the packet's comment.
  bytes_ += PacketBlock(1, us, line, line);
  return *this;
}

PcapngBuilder& PcapngBuilder::Descriptors(const std::vector<std::uint8_t>& device,
                                          const std::vector<std::uint8_t>& config, std::int64_t us) {
  const char* comment = "descriptors at open (not sent to the device)";
  const std::pair<std::uint8_t, const std::vector<std::uint8_t>*> parts[] = {{1, &device}, {2, &config}};
  for (const auto& [kind, data] : parts) {
    const std::uint64_t id = nextUrb_++;
    // A standard GET_DESCRIPTOR request. The braces keep the zero bytes, at which a plain string
    // literal would end. The length makes it 8 bytes: 18 becomes 12 00 in hex.
    std::string setup = {'\x80', '\x06', '\0', static_cast<char>(kind), '\0', '\0'};
    Put16(setup, static_cast<std::uint16_t>(data->size()));
    bytes_ += PacketBlock(0, us, Urb(id, 'S', 2, 0x80, -115, {}, setup), comment);
    bytes_ += PacketBlock(0, us, Urb(id, 'C', 2, 0x80, 0, Text(*data)), comment);
  }
  return *this;
}

PcapngBuilder& PcapngBuilder::Block(std::uint32_t type, const std::string& body) {
  // The body must come padded to a multiple of 4.
  bytes_ += WithLengths(type, body);
  return *this;
}

PcapngBuilder& PcapngBuilder::Raw(const std::string& bytes) {
  // Appended without type, lengths or padding, so the caller answers for the framing.
  bytes_ += bytes;
  return *this;
}

void PcapngBuilder::Write(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  // A failed assertion leaves this function alone; the calling test carries on unless it checks
  // for the failure.
  ASSERT_TRUE(out.good()) << path;
}

std::vector<std::uint8_t> TestDeviceDescriptor(std::uint16_t vendor, std::uint16_t product) {
  // 18 is the descriptor's own length. Two-byte fields are stored low byte first, so product
  // 0x3005 becomes 05 30.
  return {18,
          1,
          0x00,
          0x02,
          0,
          0,
          0,
          64,
          static_cast<std::uint8_t>(vendor & 0xFF),
          static_cast<std::uint8_t>(vendor >> 8),
          static_cast<std::uint8_t>(product & 0xFF),
          static_cast<std::uint8_t>(product >> 8),
          0x00,
          0x01,
          1,
          2,
          0,
          1};
}

std::vector<std::uint8_t> TestConfigDescriptor(std::uint16_t maxPacket) {
  const auto lo = static_cast<std::uint8_t>(maxPacket & 0xFF);
  const auto hi = static_cast<std::uint8_t>(maxPacket >> 8);
  // The total length 32 is 9 for the configuration, 9 for the interface and 7 for each of two bulk
  // endpoints, and must change with them. Endpoints 0x81 and 0x02 are those used by Answer and
  // Command. A maxPacket of 512 gives lo 0 and hi 2.
  return {9, 2, 32, 0, 1,    1, 0,  0xC0, 1, 9, 4, 0,    0, 2,  6,  1,
          1, 0, 7,  5, 0x81, 2, lo, hi,   0, 7, 5, 0x02, 2, lo, hi, 0};
}

} // namespace tq::test
