/*
 * Builds firmware images and the S-record lines that carry them. MakeImage fills a flash model
 * first, then adds version and sum, and last cuts the covered bytes into records, so the lines and
 * the expected flash agree. FdCommand wraps such a line for sending.
 */
#include "tests/sim/support/image.h"

#include <cstdio>

namespace tq::test {

namespace {

constexpr std::uint32_t kSize = 0x40000;

void Hex(std::string& out, unsigned value, int digits) {
  char buf[9];
  // Eight hex digits and the final null fill the buffer, so digits must not exceed 8.
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  out += buf;
}

} // namespace

std::string MakeRecord(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  const int addressBytes = (type == 2 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
  const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
  // The checksum covers count, address and data. For type 2, address 0x10 and no data, 04 + 10 is
  // 14 in hex, its complement is EB, and the line is S204000010EB.
  unsigned sum = count;
  std::string line = "S" + std::to_string(type);
  Hex(line, count, 2);
  for (int i = addressBytes - 1; i >= 0; --i) {
    const unsigned b = (address >> (8 * i)) & 0xFF;
    sum += b;
    Hex(line, b, 2);
  }
  for (auto b : data) {
    sum += b;
    Hex(line, b, 2);
  }
  Hex(line, (~sum) & 0xFF, 2);
  return line;
}

TestImage MakeImage(const std::string& version, std::vector<std::pair<std::uint32_t, std::uint32_t>> regions,
                    std::uint32_t bytesPerRecord) {
  TestImage image;
  image.flash.assign(kSize, 0xFF);
  std::vector<bool> covered(kSize, false);
  regions.emplace_back(0, 32); // the header record's 30 bytes are overwritten
  regions.emplace_back(kSize - 16, 16);
  for (auto [start, length] : regions) {
    // Regions must end within kSize, as neither vector is checked here.
    for (std::uint32_t a = start; a < start + length; ++a) {
      image.flash[a] = static_cast<std::uint8_t>((a * 7 + (a >> 8)) & 0xFF);
      covered[a] = true;
    }
  }
  // Reads four characters, so the version must have at least that many.
  for (std::size_t i = 0; i < 4; ++i) {
    image.flash[0x3FFF8 + i] = static_cast<std::uint8_t>(version[i]);
  }
  std::uint32_t sum = 0;
  // Has to follow the pattern and the version, which it covers; it stops before the word that
  // stores the result.
  for (std::uint32_t a = 0; a < 0x3FFFE; a += 2) {
    sum += (image.flash[a] << 8) | image.flash[a + 1];
  }
  image.sum = static_cast<std::uint16_t>(sum);
  image.flash[0x3FFFE] = static_cast<std::uint8_t>(image.sum >> 8);
  image.flash[0x3FFFF] = static_cast<std::uint8_t>(image.sum & 0xFF);

  const std::string header = "RV-38T/LM [CPU]     D600      ";
  image.lines.push_back(MakeRecord(2, 0, std::vector<std::uint8_t>(header.begin(), header.end())));
  std::uint32_t a = 0;
  while (a < kSize) {
    if (!covered[a]) {
      ++a;
      continue;
    }
    std::vector<std::uint8_t> data;
    const std::uint32_t start = a;
    // A record ends at a gap, at bytesPerRecord or at the end of the flash. Gaps get no record and
    // stay 0xFF.
    while (a < kSize && covered[a] && data.size() < bytesPerRecord) {
      data.push_back(image.flash[a++]);
    }
    image.lines.push_back(MakeRecord(2, start, data));
  }
  image.lines.push_back("S804000000FB");
  for (const auto& line : image.lines) {
    image.text += line + "\r\n";
  }
  return image;
}

std::string FdCommand(const std::string& line) {
  std::string command = "FD" + line + "\r";
  if (command.size() == 16) {
    command += '\r';
  }
  return command;
}

} // namespace tq::test
