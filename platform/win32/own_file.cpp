#include "platform/own_file.h"
#include "platform/last_error.h"
#include "platform/win32/utf16.h"

#include <string>

#include <windows.h>

namespace platform {

namespace {

enum OpenMode : int { kRead = 0, kAppend = 1, kAppendExisting = 2, kAppendOnly = 4 };

HANDLE Native(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// At most this much per ReadFile or WriteFile, whose counts are 32 bits.
::DWORD Chunk(std::size_t n) {
  return n > 0x40000000u ? 0x40000000u : static_cast<::DWORD>(n);
}

// The whole position in an OVERLAPPED, as ReadFile and WriteFile take it.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<::DWORD>(offset);
  at.OffsetHigh = static_cast<::DWORD>(offset >> 32);
  return at;
}

bool WriteAtEnd(HANDLE file, const char* data, std::size_t n) {
  while (n > 0) {
    // Both halves all ones: at the end of the file, whoever else wrote.
    OVERLAPPED end = At(~std::uint64_t{0});
    ::DWORD written = 0;
    if (!::WriteFile(file, data, Chunk(n), &written, &end) || written == 0) {
      return false;
    }
    data += written;
    n -= written;
  }
  return true;
}

} // namespace

OwnFile OwnFile::Open(const std::string& path, int flags, bool followLinks) noexcept {
  OwnFile file;
  const bool append = (flags & (kAppend | kAppendExisting)) != 0;
  const ::DWORD read = (flags & kAppendOnly) != 0 ? 0 : GENERIC_READ;
  const ::DWORD access = append ? (read | FILE_WRITE_DATA | FILE_APPEND_DATA) : GENERIC_READ;
  // A reparse point (a symbolic link, a junction) is opened as itself and
  // turned away below, as is anything but a file on a disk; a settings file
  // is opened where its link leads.
  std::wstring wide;
  try {
    wide = Utf8ToUtf16(path);
  } catch (...) {
    file.error_ = ERROR_NOT_ENOUGH_MEMORY;
    return file;
  }
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    (flags & kAppend) != 0 ? OPEN_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file.error_ = static_cast<int>(::GetLastError());
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular =
      ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!regular) {
    file.error_ = ERROR_INVALID_PARAMETER;
    ::CloseHandle(handle);
    return file;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  file.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return file;
}

OwnFile OwnFile::OpenForReading(const std::string& path) noexcept {
  return Open(path, kRead);
}

OwnFile OwnFile::OpenSettingsForReading(const std::string& path) noexcept {
  return Open(path, kRead, true);
}

OwnFile OwnFile::OpenForAppending(const std::string& path, bool create) noexcept {
  const int mode = create ? kAppend : kAppendExisting;
  OwnFile file = Open(path, mode);
  if (!file && file.error_ == ERROR_ACCESS_DENIED) {
    file = Open(path, mode | kAppendOnly);
    file.readable_ = false;
  }
  return file;
}

long OwnFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) noexcept {
  // A positioned read moves the file pointer on Windows; the sequential
  // position is kept as pread keeps it.
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(Native(handle_), zero, &position, FILE_CURRENT)) {
    return -1;
  }
  std::size_t done = 0;
  bool failed = false;
  while (done < n) {
    OVERLAPPED at = At(offset + done);
    ::DWORD got = 0;
    if (!::ReadFile(Native(handle_), buffer + done, Chunk(n - done), &got, &at)) {
      failed = ::GetLastError() != ERROR_HANDLE_EOF;
      break;
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  ::SetFilePointerEx(Native(handle_), position, nullptr, FILE_BEGIN);
  return failed ? -1 : static_cast<long>(done);
}

long OwnFile::Read(char* buffer, std::size_t n) noexcept {
  ::DWORD got = 0;
  if (!::ReadFile(Native(handle_), buffer, Chunk(n), &got, nullptr)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return static_cast<long>(got);
}

bool OwnFile::Append(const char* first, std::size_t firstSize, const char* second,
                     std::size_t secondSize) noexcept {
  if (secondSize == 0) {
    return WriteAtEnd(Native(handle_), first, firstSize);
  }
  if (firstSize == 0) {
    return WriteAtEnd(Native(handle_), second, secondSize);
  }
  // One write, so that a line never lands in two pieces.
  try {
    std::string both;
    both.reserve(firstSize + secondSize);
    both.append(first, firstSize);
    both.append(second, secondSize);
    return WriteAtEnd(Native(handle_), both.data(), both.size());
  } catch (...) {
    return false;
  }
}

bool OwnFile::Replace(const char* data, std::size_t n) noexcept {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(Native(handle_), zero, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(handle_))) {
    return false;
  }
  size_ = 0;
  if (!WriteAtEnd(Native(handle_), data, n)) {
    return false;
  }
  size_ = n;
  return true;
}

bool OwnFile::NotFound() const noexcept {
  return error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND;
}

DWORD OwnFile::openError() const noexcept {
  return static_cast<DWORD>(error_);
}

void OwnFile::Close() noexcept {
  if (handle_ != kNoHandle) {
    ::CloseHandle(Native(handle_));
    handle_ = kNoHandle;
  }
}

} // namespace platform
