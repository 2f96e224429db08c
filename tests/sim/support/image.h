#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// A firmware image as the tool carries it: S-record text with CR LF, its
// header record first, S2 data records, the version text at 0x03FFF8, its
// sum word at 0x03FFFE, and "S804000000FB" last.
struct TestImage {
  std::string text;
  std::vector<std::string> lines;  // without CR LF
  std::vector<std::uint8_t> flash; // what the flash holds after a download
  std::uint16_t sum = 0;
};

// Regions (start address, length) are filled with a pattern; the first 32
// bytes (under the header record) and the last 16 (version and sum) always are.
TestImage MakeImage(const std::string& version, std::vector<std::pair<std::uint32_t, std::uint32_t>> regions,
                    std::uint32_t bytesPerRecord = 32);

// One S-record from its type, address and data, with its checksum.
std::string MakeRecord(int type, std::uint32_t address, const std::vector<std::uint8_t>& data);

// The FD command for a line: "FD", the line, CR, and a second CR at 16 bytes.
std::string FdCommand(const std::string& line);

} // namespace tq::test
