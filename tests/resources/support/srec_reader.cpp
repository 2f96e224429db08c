/*
 * Reads S-record text strictly, rebuilds the flash contents from it and sums them, and runs shell
 * commands for the tests. ReadSRecords splits the text at CR LF and passes each line to ReadLine,
 * which adds a record or a problem to the shared result, so one pass can report several problems.
 * FlashOf leaves out the first and last records without looking at them, so it expects a header
 * and an end record there.
 */
#include "tests/resources/support/srec_reader.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace tq::test {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1; // lower case counts as wrong too
}

// A line whose structure is wrong adds a problem and no record, so the indexes in records match
// the line numbers only while problems is empty.
void ReadLine(std::string_view line, std::size_t number, SRecordText& out) {
  const std::string where = "line " + std::to_string(number) + ": ";
  SRecord record;
  record.lineLength = line.size();
  // The even length lets the loop below read digits in pairs, and four characters guarantee that
  // there is a count byte.
  if (line.size() < 4 || line[0] != 'S' || line.size() % 2 != 0) {
    out.problems.push_back(where + "not a record: " + std::string(line.substr(0, 20)));
    return;
  }
  record.type = line[1];
  const std::size_t addressBytes = record.type == '2' || record.type == '8' ? 3 : 0;
  if (addressBytes == 0) {
    out.problems.push_back(where + "record type S" + line[1]);
    return;
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const int hi = HexDigit(line[i]);
    const int lo = HexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) {
      out.problems.push_back(where + "not an upper-case hex digit at column " + std::to_string(i));
      return;
    }
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  // The count covers everything after itself: S804000000FB holds 5 bytes and its count is 4. The
  // second test asks for the count, three address bytes and the checksum, which the indexes below
  // rely on.
  if (bytes[0] != bytes.size() - 1 || bytes.size() < 1 + addressBytes + 1) {
    out.problems.push_back(where + "count byte " + std::to_string(bytes[0]));
    return;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    sum += bytes[i];
  }
  // The checksum is the complement of the low byte of the sum, the count and address included. A
  // wrong one is reported but the record is still kept, since its fields can be read.
  if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
    out.problems.push_back(where + "checksum");
  }
  record.address = (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  record.data.assign(bytes.begin() + 4, bytes.end() - 1);
  out.records.push_back(std::move(record));
}

} // namespace

SRecordText ReadSRecords(std::string_view text) {
  SRecordText out;
  // Only noted here. The lines are still read, so the other problems are reported as well.
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") {
    out.problems.push_back("the last line does not end in CR LF");
  }
  std::size_t number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    // The length 3 is given because the NUL in the set would otherwise end it. A lone LF is caught
    // here, since only the pair CR LF splits lines.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      out.problems.push_back("line " + std::to_string(number) + ": stray CR, LF or NUL");
    } else if (line.empty()) {
      out.problems.push_back("line " + std::to_string(number) + ": empty");
    } else {
      ReadLine(line, number, out);
    }
    // The last line had no CR LF and has been handled, so there is nothing left to cut off.
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 2);
    ++number;
  }
  return out;
}

// Addresses that no record covers stay 0xFF, and bytes at or beyond kFlashSize are dropped. Where
// records overlap, the later one wins.
std::vector<std::uint8_t> FlashOf(const SRecordText& image) {
  std::vector<std::uint8_t> flash(kFlashSize, 0xFF);
  // Written as i + 1 < size so that an empty list does not wrap around, as size - 1 would.
  for (std::size_t i = 1; i + 1 < image.records.size(); ++i) {
    const SRecord& r = image.records[i];
    for (std::size_t k = 0; k < r.data.size() && r.address + k < kFlashSize; ++k) {
      flash[r.address + k] = r.data[k];
    }
  }
  return flash;
}

// Adds big-endian words up to but not including end and keeps the low 16 bits: 01 02 FF FF gives
// 0x0102 + 0xFFFF = 0x10101, so 0x0101. A single byte left before end is not added.
std::uint16_t WordSum(const std::vector<std::uint8_t>& flash, std::uint32_t end) {
  unsigned sum = 0;
  for (std::uint32_t a = 0; a + 1 < end && a + 1 < flash.size(); a += 2) {
    sum += (flash[a] << 8) | flash[a + 1];
  }
  return static_cast<std::uint16_t>(sum);
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

CommandResult RunCommand(const std::string& command, const TempDir& dir) {
  const std::string out = dir / "command.out";
  const std::string err = dir / "command.err";
  // The braces make the redirections cover a whole pipeline, so the errors of its first command
  // are caught too.
  const std::string line = "{ " + command + " ; } >'" + out + "' 2>'" + err + "'";
  CommandResult result;
  const int status = std::system(line.c_str());
  // -1 stands both for a shell that could not be started and for one that did not exit normally.
  result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read at once, because the next command in the same folder overwrites both files.
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

} // namespace tq::test
