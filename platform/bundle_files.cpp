/*
 * Reads a regular file whole or only one capped end of it, while reporting the full size.
 */
#include "platform/bundle_files.h"

#include "platform/own_file.h"

namespace platform {

std::optional<CappedRead> ReadRegularFile(const std::string& path, std::uint64_t cap, bool keepEnd) {
  OwnFile file = OwnFile::OpenForReading(path);
  if (!file || !file.readable()) {
    return std::nullopt;
  }
  CappedRead read;
  read.size = file.size();
  const std::uint64_t n = read.size < cap ? read.size : cap;
  read.bytes.resize(static_cast<std::size_t>(n));
  // With size 100, cap 30 and keepEnd, n is 30 and reading starts at 70; a file within the cap
  // starts at 0.
  const std::uint64_t offset = keepEnd ? read.size - n : 0;
  const long got = file.ReadAt(offset, read.bytes.data(), read.bytes.size());
  if (got < 0) {
    return std::nullopt;
  }
  // A file that shrank meanwhile gives what it had.
  read.bytes.resize(static_cast<std::size_t>(got));
  if (read.bytes.size() < n) {
    read.size = read.bytes.size();
  }
  return read;
}

} // namespace platform
