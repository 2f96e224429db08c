#pragma once

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An S-record reader of its own for the tests, strict about the text: every
// line ends in CR LF, upper-case hex digits, counts and checksums right.
namespace tq::test {

struct SRecord {
  char type = 0; // '2' for S2, '8' for S8
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data;
  std::size_t lineLength = 0; // without CR LF
};

struct SRecordText {
  std::vector<SRecord> records;
  std::vector<std::string> problems; // empty when the text is well formed
};

SRecordText ReadSRecords(std::string_view text);

inline constexpr std::uint32_t kFlashSize = 0x40000;

// 256 KiB of 0xFF with the data records (all but the first and the last) applied.
std::vector<std::uint8_t> FlashOf(const SRecordText& image);

// Sum modulo 65536 of the big-endian words from 0 up to `end`.
std::uint16_t WordSum(const std::vector<std::uint8_t>& flash, std::uint32_t end);

// Four upper-case hex digits.
std::string Hex4(unsigned value);

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a shell command with its output and error output captured in `dir`.
CommandResult RunCommand(const std::string& command, const TempDir& dir);

} // namespace tq::test
