#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// A pcapng file read as readers read it: block after block, each one's two
// lengths checked, to the end of the bytes.
struct PcapngBlock {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> body; // between the first length and the last
};

struct PcapngPacket {
  std::uint32_t interface = 0;
  std::uint64_t micros = 0;
  std::uint32_t captured = 0;
  std::uint32_t original = 0;
  std::vector<std::uint8_t> data;
  std::vector<std::string> comments;
};

// The blocks; nothing, with why, when a length is wrong or the bytes end
// inside a block.
std::optional<std::vector<PcapngBlock>> ReadBlocks(const std::vector<std::uint8_t>& bytes, std::string* why);
// The enhanced packet blocks' contents.
std::vector<PcapngPacket> Packets(const std::vector<PcapngBlock>& blocks);
// The options of a block body from `offset`: code and value.
std::vector<std::pair<std::uint16_t, std::string>> Options(const std::vector<std::uint8_t>& body,
                                                           std::size_t offset);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at);
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at);

} // namespace tq::test
