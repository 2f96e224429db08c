/*
 * Splits pcapng bytes into blocks and takes the packet blocks apart. ReadBlocks checks the framing
 * and strips the type and both lengths, so offsets in a body start 8 bytes into the block. Packets
 * reads the fixed fields from there and hands what follows the data to Options. All numbers are
 * read as little-endian.
 */
#include "tests/transport/support/pcapng_reader.h"

#include <fstream>
#include <iterator>

namespace tq::test {

std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The lower byte comes first: 0x34, 0x12 gives 0x1234. Two bytes must be there from `at`.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(Le16(b, at)) | (static_cast<std::uint32_t>(Le16(b, at + 2)) << 16);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<std::vector<PcapngBlock>> ReadBlocks(const std::vector<std::uint8_t>& bytes, std::string* why) {
  std::vector<PcapngBlock> blocks;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Type, length and repeated length make 12 bytes, the smallest block, so the two reads below
    // stay in range.
    if (bytes.size() - at < 12) {
      *why = "cut short at " + std::to_string(at);
      return std::nullopt;
    }
    const std::uint32_t type = Le32(bytes, at);
    const std::uint32_t length = Le32(bytes, at + 4);
    // The minimum of 12 also guarantees that `at` moves on with each block.
    if (length < 12 || length % 4 != 0 || length > bytes.size() - at) {
      *why = "bad length " + std::to_string(length) + " at " + std::to_string(at);
      return std::nullopt;
    }
    if (Le32(bytes, at + length - 4) != length) {
      *why = "lengths differ at " + std::to_string(at);
      return std::nullopt;
    }
    blocks.push_back(
        {type, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(at + length - 4))});
    at += length;
  }
  return blocks;
}

std::vector<std::pair<std::uint16_t, std::string>> Options(const std::vector<std::uint8_t>& body,
                                                           std::size_t offset) {
  std::vector<std::pair<std::uint16_t, std::string>> options;
  while (offset + 4 <= body.size()) {
    const std::uint16_t code = Le16(body, offset);
    const std::uint16_t length = Le16(body, offset + 2);
    if (code == 0) {
      break;
    }
    const auto begin = body.begin() + static_cast<std::ptrdiff_t>(offset + 4);
    options.emplace_back(code, std::string(begin, begin + length));
    // The length leaves out the padding to four bytes: a value of 5 bytes moves the offset by 4 +
    // 8 = 12.
    offset += 4 + ((length + 3u) & ~3u);
  }
  return options;
}

std::vector<PcapngPacket> Packets(const std::vector<PcapngBlock>& blocks) {
  std::vector<PcapngPacket> packets;
  for (const PcapngBlock& block : blocks) {
    if (block.type != 6) {
      continue;
    }
    PcapngPacket p;
    p.interface = Le32(block.body, 0);
    // The high half of the time stamp comes first, though each half is little-endian.
    p.micros = (static_cast<std::uint64_t>(Le32(block.body, 4)) << 32) | Le32(block.body, 8);
    p.captured = Le32(block.body, 12);
    p.original = Le32(block.body, 16);
    p.data.assign(block.body.begin() + 20, block.body.begin() + 20 + p.captured);
    // Options follow the padded data: with 5 bytes captured they start at 20 + 8 = 28. Code 1 is a
    // comment and may occur more than once.
    for (const auto& [code, value] : Options(block.body, 20 + ((p.captured + 3u) & ~3u))) {
      if (code == 1) {
        p.comments.push_back(value);
      }
    }
    packets.push_back(std::move(p));
  }
  return packets;
}

} // namespace tq::test
