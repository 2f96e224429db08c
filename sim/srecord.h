#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// One Motorola S-record line, as the scanner receives it in an FD command.
namespace sim {

enum class RecordError {
  kNone,
  kMalformed,   // not "S", a known type, hex digit pairs and a matching count
  kBadChecksum, // one's complement of the byte sum does not match
};

struct Record {
  int type = 0; // 0..9
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data; // empty but for S1/S2/S3
  bool IsData() const { return type >= 1 && type <= 3; }
};

// Parses a line without its line end. Types 0, 1, 2, 3, 5, 7, 8 and 9 are
// known; data goes only with types 1 to 3.
RecordError ParseRecord(std::string_view line, Record* record);

} // namespace sim
