#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file of records, one a line, kept by one writer at a time: it grows only
// by whole lines appended in one write and flushed to the disk, and is made
// smaller only by replacing it as a whole. Whatever lies at the path, an open
// never follows a symbolic link, never blocks and keeps only a regular file.
namespace platform {

// Why a RecordFile could not be opened.
enum class RecordOpenError : std::uint8_t {
  kNone,
  kNotRegular,   // a symbolic link, a folder, a FIFO, a device at the path
  kNotPermitted, // this user may not write it, or its folder (also a read-only file system)
  kOther,        // a full disk, too many open files, ...
};

class RecordFile {
public:
  RecordFile() = default;
  ~RecordFile() { Close(); }
  RecordFile(RecordFile&& other) noexcept
      : handle_(other.handle_), size_(other.size_), lastLine_(other.lastLine_), error_(other.error_) {
    other.handle_ = kNoHandle;
  }
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // The file, created (mode 0600) when missing; its folder must exist.
  static RecordFile OpenForAppending(const std::string& path) noexcept;

  bool valid() const noexcept { return handle_ != kNoHandle; }
  explicit operator bool() const noexcept { return valid(); }
  // The size when it was opened, then after each append.
  std::uint64_t size() const noexcept { return size_; }

  // Appends the line (its LF included) in one write and flushes it to the
  // disk. A file that does not end with LF (a write cut short) gets one first,
  // so the cut record stays a line of its own.
  bool AppendLine(std::string_view line) noexcept;

  // Where the line of the last AppendLine begins.
  std::uint64_t lastLineOffset() const noexcept { return lastLine_; }
  // Why the open failed; kNone when it did not.
  RecordOpenError openError() const noexcept { return error_; }

  // Marks the record that begins at the offset as being written until Close:
  // RecordsBeingWritten then says so to every process. Several writers, each
  // of its own record, may hold theirs at once, and a reader's look takes
  // nothing from them.
  bool HoldRecord(std::uint64_t offset) noexcept;

  // Marks the file as being written until Close: IsBeingWritten then says so
  // to every process. False when another holder, or a reader's probe at this
  // very moment, has it.
  bool HoldForWriting() noexcept;

  void Close() noexcept;

private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  std::uint64_t size_ = 0;
  std::uint64_t lastLine_ = 0;
  RecordOpenError error_ = RecordOpenError::kNone;
};

// Whether a RecordFile at the path is held for writing right now.
bool IsBeingWritten(const std::string& path) noexcept;

// For each record offset, whether a writer holds that record (HoldRecord)
// right now; all false when the file cannot be opened.
std::vector<bool> RecordsBeingWritten(const std::string& path, const std::vector<std::uint64_t>& offsets);
// Whether a writer holds any record of the file right now: then the file must
// not be replaced, which would take the records from under their marks.
bool AnyRecordBeingWritten(const std::string& path) noexcept;

// Replaces the file's contents as a whole: a new file beside it is written,
// flushed and renamed over it, so that a crash leaves either the old file or
// the new one, never a mix. A symbolic link at the path is replaced, not
// followed.
bool ReplaceFileContents(const std::string& path, std::string_view data) noexcept;

} // namespace platform
