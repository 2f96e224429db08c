#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The program's own log and settings files. Whatever lies at the path, an
// open never blocks (a FIFO, a device) and gives a usable handle only for a
// regular file; only a settings file is read through a symbolic link.
namespace platform {

class OwnFile {
public:
  OwnFile() = default;
  ~OwnFile() { Close(); }
  OwnFile(OwnFile&& other) noexcept
      : handle_(other.handle_), size_(other.size_), error_(other.error_), readable_(other.readable_) {
    other.handle_ = kNoHandle;
  }
  OwnFile& operator=(OwnFile&& other) noexcept;
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  // An existing file, read only; a symbolic link at the path is refused.
  static OwnFile OpenForReading(const std::string& path) noexcept;
  // A settings file people may keep as a link (dotfile managers,
  // configuration management): read where the link leads. Reading never
  // writes, so following is safe; the target must still be a regular file.
  static OwnFile OpenSettingsForReading(const std::string& path) noexcept;
  // Created when missing (0666 less the umask) unless `create` is false,
  // opened for reading and appending; a file this user may write but not read
  // is opened for appending only (not readable()). A missing folder counts as
  // a missing file.
  static OwnFile OpenForAppending(const std::string& path, bool create = true) noexcept;

  bool valid() const noexcept { return handle_ != kNoHandle; }
  explicit operator bool() const noexcept { return valid(); }
  // The size when it was opened (or last rewritten).
  std::uint64_t size() const noexcept { return size_; }
  // Whether it can be read (ReadAt, Read); Replace needs it too.
  bool readable() const noexcept { return readable_; }
  // The failed open's error as a Windows error code; 0 when it succeeded.
  DWORD openError() const noexcept;
  // True when the open failed because nothing lies at the path (or its folder is missing).
  bool NotFound() const noexcept;

  // Reads up to n bytes at the offset; the number read, or -1.
  long ReadAt(std::uint64_t offset, char* buffer, std::size_t n) noexcept;
  // Reads sequentially; the number read, 0 at the end, or -1.
  long Read(char* buffer, std::size_t n) noexcept;
  // Appends the bytes of both parts in one write; true when all were written.
  bool Append(const char* first, std::size_t firstSize, const char* second, std::size_t secondSize) noexcept;
  // Empties the file and writes the bytes as its whole contents.
  bool Replace(const char* data, std::size_t n) noexcept;

  void Close() noexcept;

private:
  static OwnFile Open(const std::string& path, int flags, bool followLinks = false) noexcept;

  // A descriptor or a Windows handle; the system's own error code.
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  std::uint64_t size_ = 0;
  int error_ = 0;
  bool readable_ = true;
};

} // namespace platform
