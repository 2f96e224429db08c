#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A support bundle's archive, made in memory: a gzip-compressed tar on Linux,
// a ZIP on Windows (each system's users open it without anything installed).
namespace platform {

struct ArchiveMember {
  std::string name;       // below the archive's root, '/' between folders
  std::string bytes;      // the contents as they are
  std::int64_t mtime = 0; // seconds since 1970, UTC
};

// ".tar.gz" or ".zip": the ending of this system's archive's file name.
const char* ArchiveSuffix() noexcept;

// The members as this system's archive; nothing, with why in `error`, when it
// could not be made.
std::optional<std::string> PackArchive(const std::vector<ArchiveMember>& members, std::string* error);

// The members as a ZIP of stored (uncompressed) entries with their CRC-32,
// which any unzip reads; times as the members' UTC time. Names are kept as
// given and marked UTF-8.
std::string PackZip(const std::vector<ArchiveMember>& members);

// The CRC-32 that ZIP and gzip use.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0) noexcept;

} // namespace platform
