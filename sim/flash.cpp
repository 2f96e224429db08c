/*
 * Holds a firmware image as bytes: writes are checked against the flash's end, and the sum, stored
 * word and version text are read afresh at each call.
 */
#include "sim/flash.h"

#include "sim/simulator.h"

#include <algorithm>
#include <cstdio>

namespace sim {

Flash::Flash() : bytes_(kFlashSize, 0xFF) {}

void Flash::Erase() {
  std::fill(bytes_.begin(), bytes_.end(), 0xFF);
}

bool Flash::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
  // Testing the address first keeps the subtraction from wrapping below zero.
  if (address > kFlashSize || data.size() > kFlashSize - address) {
    return false;
  }
  std::copy(data.begin(), data.end(), bytes_.begin() + address);
  return true;
}

std::uint16_t Flash::ComputeSum() const {
  std::uint32_t sum = 0;
  for (std::uint32_t a = 0; a < kSumWordAddress; a += 2) {
    sum += (static_cast<std::uint32_t>(bytes_[a]) << 8) | bytes_[a + 1];
  }
  // The 32-bit sum may wrap, but its low 16 bits stay right because 65536 divides 2^32.
  return static_cast<std::uint16_t>(sum);
}

std::uint16_t Flash::StoredSum() const {
  return static_cast<std::uint16_t>((bytes_[kSumWordAddress] << 8) | bytes_[kSumWordAddress + 1]);
}

std::string Flash::VersionText() const {
  return std::string(bytes_.begin() + kVersionTextAddress, bytes_.begin() + kVersionTextAddress + 4);
}

std::string SumText(std::uint16_t sum) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(sum));
  return text;
}

} // namespace sim
