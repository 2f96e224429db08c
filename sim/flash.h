#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One firmware's 256 KiB flash, erased to 0xFF. The image it holds carries
// its version text at 0x03FFF8 and its sum word at 0x03FFFE.
namespace sim {

class Flash {
public:
  Flash();

  void Erase();
  // False (and nothing written) when the range leaves the flash.
  bool Write(std::uint32_t address, std::span<const std::uint8_t> data);

  // The 16-bit sum, modulo 65536, of the big-endian words 0x000000..0x03FFFD.
  std::uint16_t ComputeSum() const;
  // The big-endian word at 0x03FFFE.
  std::uint16_t StoredSum() const;
  // The 4 bytes at 0x03FFF8.
  std::string VersionText() const;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

// Four upper-case hex digits.
std::string SumText(std::uint16_t sum);

} // namespace sim
