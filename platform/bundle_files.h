#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a support bundle takes from the disk and how it is put there: only
// regular files, never through a symbolic link, never over a file already
// there.
namespace platform {

enum class NewFileError : std::uint8_t {
  kNone,
  kExists,       // something is at the name already (a file, a link, a folder)
  kNotPermitted, // the folder may not be written by this user (also read-only)
  kNoFolder,     // the folder does not exist
  kOther,        // a full disk, ...
};

// Creates the file (mode 0600), which must not exist, and writes the bytes.
// When anything fails, nothing is left at the name.
NewFileError WriteNewFile(const std::string& path, const std::string& bytes);

// The regular files directly in the folder whose names end with `suffix`,
// sorted by name; links and anything else are passed over, and so is a
// folder that is itself a link.
std::vector<std::string> RegularFilesIn(const std::string& folder, const std::string& suffix);

// A regular file's bytes, at most `cap` of them: the first ones, or the last
// ones with `keepEnd`. Nothing when there is no regular file at the path or
// it cannot be read; a symbolic link is not followed.
struct CappedRead {
  std::string bytes;
  std::uint64_t size = 0; // the whole file's
  bool cut() const noexcept { return bytes.size() < size; }
};
std::optional<CappedRead> ReadRegularFile(const std::string& path, std::uint64_t cap, bool keepEnd);

// Whether anything is at the path (a link counts as itself).
bool SomethingAt(const std::string& path);

// Seconds since 1970, UTC.
std::int64_t UnixTimeNow() noexcept;

} // namespace platform
