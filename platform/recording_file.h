#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file of blocks written as they come, read by others while it grows and
// whole however the writer ends (a kill included): it is made at its full
// capacity and mapped, and the part not written yet is always one block of a
// type readers pass over (its type, its length, its length again at the
// end). An append writes its block over the front of that one; a clean Close
// cuts the file to what was written. The writer holds a lock on it until
// Close. Whatever lies at the path, nothing is followed: only a new regular
// file of this user's is made.
namespace platform {

enum class RecordingFileError : std::uint8_t {
  kNone,
  kNotRegular,   // something already lies at the path (a link, a file, a folder)
  kNotPermitted, // the folder may not be written
  kNoSpace,      // the disk is full
  kOther,
};

class RecordingFile {
public:
  RecordingFile() = default;
  ~RecordingFile() { Close(); }
  RecordingFile(RecordingFile&& other) noexcept;
  RecordingFile& operator=(RecordingFile&& other) noexcept;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // A new file at the path holding `head` (whole blocks), then the unwritten
  // block of type skipType up to `capacity` bytes (rounded up to 4).
  static RecordingFile Create(const std::string& path, const void* head, std::size_t headSize,
                              std::uint64_t capacity, std::uint32_t skipType) noexcept;

  bool valid() const noexcept { return base_ != nullptr; }
  explicit operator bool() const noexcept { return valid(); }
  RecordingFileError error() const noexcept { return error_; }
  // Bytes written so far, and how many more one block may take.
  std::uint64_t size() const noexcept { return size_; }
  std::uint64_t room() const noexcept;

  // Appends one whole block (a multiple of 4 bytes, at least 12, its two
  // lengths right). False when it does not fit or the disk is full; the file
  // stays whole.
  bool Append(const void* block, std::size_t n) noexcept;

  // Cuts the file to what was written and lets it go.
  void Close() noexcept;

private:
  // The system's: disk space made sure of up to `end`.
  bool Reserve(std::uint64_t end) noexcept;
  // The head and the unwritten block after it, into a fresh mapping.
  void WriteHead(const void* head, std::size_t headSize) noexcept;

  std::intptr_t handle_ = -1;
  std::intptr_t mapping_ = -1; // Windows: the mapping object
  std::uint8_t* base_ = nullptr;
  std::uint64_t capacity_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t reserved_ = 0; // disk space made sure of, from the start
  std::uint32_t skipType_ = 0;
  RecordingFileError error_ = RecordingFileError::kNone;
};

// A file in a recordings folder.
struct RecordingEntry {
  std::string name;
  std::uint64_t bytes = 0; // its size; one being written counts at its capacity
};

// The regular files in the folder whose names end so, oldest name first
// (names begin with their UTC time). Links and anything else are left out.
std::vector<RecordingEntry> ListRecordings(const std::string& folder, const std::string& suffix);

// Removes the file unless a writer holds it (or it is no regular file); true
// when it went.
bool RemoveRecording(const std::string& path) noexcept;

// Whether the folder is this user's own folder that nobody else may write,
// made (mode 0700, with missing parents) when missing.
bool MakeOwnFolder(const std::string& folder) noexcept;

} // namespace platform
