/*
 * Turns one S-record text line into a Record, or tells why it cannot. ParseRecord checks the
 * prefix and length, decodes the hex pairs into bytes, then tests the count and the checksum
 * before it splits out address and data. The result is built in a local, so a failed parse leaves
 * the caller's record untouched.
 */
#include "sim/srecord.h"

namespace sim {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Address bytes per record type; 0 for a type that does not exist.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 0, 4, 3, 2};

} // namespace

RecordError ParseRecord(std::string_view line, Record* record) {
  if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || line.size() % 2 != 0) {
    return RecordError::kMalformed;
  }
  const int type = line[1] - '0';
  const int addressBytes = kAddressBytes[type];
  if (addressBytes == 0) {
    return RecordError::kMalformed;
  }
  std::vector<std::uint8_t> bytes; // count, address, data, checksum
  bytes.reserve((line.size() - 2) / 2);
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const int hi = HexValue(line[i]);
    const int lo = HexValue(line[i + 1]);
    if (hi < 0 || lo < 0) {
      return RecordError::kMalformed;
    }
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  // The length test above leaves at least one byte here. The count leaves itself out: an S1 line
  // with two data bytes has count 5 and six bytes in all.
  const std::size_t count = bytes[0];
  if (count != bytes.size() - 1 || count < static_cast<std::size_t>(addressBytes) + 1) {
    return RecordError::kMalformed;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    sum += bytes[i];
  }
  // For S9030000FC the sum is 3, and the low byte of its complement is FC.
  if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
    return RecordError::kBadChecksum;
  }
  Record r;
  r.type = type;
  for (int i = 0; i < addressBytes; ++i) {
    r.address = (r.address << 8) | bytes[1 + i];
  }
  const auto dataBegin = bytes.begin() + 1 + addressBytes;
  const auto dataEnd = bytes.end() - 1;
  if (r.IsData()) {
    r.data.assign(dataBegin, dataEnd);
  } else if (type != 0 && dataBegin != dataEnd) {
    return RecordError::kMalformed; // counts and start addresses carry no data
  }
  *record = std::move(r);
  return RecordError::kNone;
}

} // namespace sim
