#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A reader for the recordings' file form (docs/recordings.md): little-endian
// pcapng, one section. It takes any bytes: where a block is cut short, too
// long, of a kind it does not know or not pcapng at all, it stops there and
// keeps what it read before, saying where and why.
namespace sim {

struct PcapngInterface {
  std::uint16_t linkType = 0;
  // Ticks per second of its time stamps (if_tsresol; microseconds unless told).
  std::uint64_t ticksPerSecond = 1000000;
};

struct PcapngPacket {
  std::uint32_t interface = 0; // an index into PcapngFile::interfaces
  std::int64_t micros = 0;     // time stamp in microseconds
  std::string data;            // the captured bytes
  std::string comment;         // the first opt_comment, or empty
  std::uint64_t offset = 0;    // where its block starts in the file
};

struct PcapngFile {
  std::string os;                    // shb_os
  std::string application;           // shb_userappl
  std::vector<std::string> comments; // the section's opt_comment values
  std::vector<PcapngInterface> interfaces;
  std::vector<PcapngPacket> packets;
  // Empty when every byte was read; else "byte N: what is wrong there".
  std::string stopped;
};

// The largest file read (a recording is cut well below this).
inline constexpr std::uint64_t kPcapngMaxFileSize = 256ull << 20;

PcapngFile ReadPcapng(std::string_view bytes);
// False, with a message, when the file cannot be read at all; a file with
// bad blocks reads as far as it goes (see PcapngFile::stopped).
bool ReadPcapngFile(const std::string& path, PcapngFile* file, std::string* error);

} // namespace sim
