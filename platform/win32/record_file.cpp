/*
 * Appends lines to a file that other processes may have open too, and tells whether the file, or
 * one record in it, is being written. The answer lies in byte-range locks far past the data: a
 * writer takes an exclusive lock through its RecordFile and keeps it until Close, while the free
 * functions open the file afresh and try a shared lock at the same place. Locks belong to the
 * handle, so a writer whose process ends leaves none behind. ReplaceFileContents stands apart and
 * swaps in whole new contents through a temporary file.
 */
#include "platform/record_file.h"

#include <string>

#include <windows.h>

namespace platform {

namespace {

HANDLE Native(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The system takes a file position in two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<::DWORD>(offset);
  at.OffsetHigh = static_cast<::DWORD>(offset >> 32);
  return at;
}

// The byte that marks a file as being written: far past any end, so that the
// lock never stands in the way of a read.
OVERLAPPED MarkByte() {
  return At(std::uint64_t{1} << 62);
}

// A record's mark, one byte for each record's offset, as far past any end.
OVERLAPPED RecordMark(std::uint64_t offset) {
  // Offset 100 is marked at 2^61 + 100. Offsets have to stay below 2^61, or a mark would reach the
  // whole file's mark at 2^62.
  return At((std::uint64_t{1} << 61) + offset);
}

// A reader's look takes a record's mark for a moment: a writer taking it
// just then tries again.
constexpr int kHoldAttempts = 100;

bool WriteAll(HANDLE file, const char* data, std::size_t n, bool atEnd) {
  while (n > 0) {
    OVERLAPPED end = At(~std::uint64_t{0}); // both halves all ones: at the end
    ::DWORD written = 0;
    // WriteFile counts in 32 bits, so large data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // three writes.
    const ::DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<::DWORD>(n);
    // Without atEnd the data goes to the handle's own file position. Zero bytes written counts as
    // failure, or the loop might never end.
    if (!::WriteFile(file, data, chunk, &written, atEnd ? &end : nullptr) || written == 0) {
      return false;
    }
    data += written;
    n -= written;
  }
  return true;
}

// A handle of the regular file at the path (a reparse point is opened as
// itself and turned away), else INVALID_HANDLE_VALUE and why.
HANDLE OpenRegular(const std::string& path, ::DWORD access, ::DWORD disposition, std::uint64_t& size,
                   RecordOpenError* why = nullptr) {
  const HANDLE handle =
      ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (why != nullptr) {
      // Taken before GetFileAttributesA, which can overwrite it.
      const ::DWORD error = ::GetLastError();
      // A folder at the path is refused as access denied too.
      const ::DWORD attributes = ::GetFileAttributesA(path.c_str());
      *why = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? RecordOpenError::kNotRegular
             : error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? RecordOpenError::kNotPermitted
                                                                            : RecordOpenError::kOther;
    }
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Pipes and devices can be opened by path too, so the handle's type is checked as well as its
  // attributes.
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    ::CloseHandle(handle);
    if (why != nullptr) {
      *why = RecordOpenError::kNotRegular;
    }
    return INVALID_HANDLE_VALUE;
  }
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return handle;
}

} // namespace

RecordFile RecordFile::OpenForAppending(const std::string& path) noexcept {
  RecordFile file;
  std::uint64_t size = 0;
  const HANDLE handle =
      OpenRegular(path, GENERIC_READ | FILE_WRITE_DATA | FILE_APPEND_DATA, OPEN_ALWAYS, size, &file.error_);
  if (handle != INVALID_HANDLE_VALUE) {
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    file.size_ = size;
  }
  return file;
}

// Puts a line end before the line when the file's last byte is not one, so that a line cut short
// earlier does not run into this one. It adds none after the line: the caller includes it.
bool RecordFile::AppendLine(std::string_view line) noexcept {
  if (!valid()) {
    return false;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Native(handle_), &size)) {
    return false;
  }
  try {
    std::string bytes;
    if (size.QuadPart > 0) {
      OVERLAPPED at = At(static_cast<std::uint64_t>(size.QuadPart - 1));
      // Preset to a line end, so that a failed read adds nothing.
      char last = '\n';
      ::DWORD got = 0;
      if (::ReadFile(Native(handle_), &last, 1, &got, &at) && got == 1 && last != '\n') {
        bytes += '\n';
      }
    }
    bytes += line;
    if (!WriteAll(Native(handle_), bytes.data(), bytes.size(), true)) {
      return false;
    }
    // If 10 bytes lack a final line end and the line has 4, then 5 are written: size_ becomes 15
    // and lastLine_ 11, where the line itself starts, past the added line end.
    size_ = static_cast<std::uint64_t>(size.QuadPart) + bytes.size();
    lastLine_ = size_ - line.size();
  } catch (...) {
    return false;
  }
  // A failed flush returns false although the line is written and size_ and lastLine_ have moved
  // on.
  return ::FlushFileBuffers(Native(handle_)) != 0;
}

bool RecordFile::HoldForWriting() noexcept {
  OVERLAPPED mark = MarkByte();
  return valid() && ::LockFileEx(Native(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                                 0, &mark) != 0;
}

// Outlasts a reader's brief shared lock by trying again, but gives up on a mark that another
// writer keeps. Asking twice for the same offset fails the second time, since exclusive locks do
// not overlap even on one handle.
bool RecordFile::HoldRecord(std::uint64_t offset) noexcept {
  for (int attempt = 0; valid() && attempt < kHoldAttempts; ++attempt) {
    OVERLAPPED mark = RecordMark(offset);
    if (::LockFileEx(Native(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &mark) !=
        0) {
      return true;
    }
    ::SwitchToThread();
  }
  return false;
}

void RecordFile::Close() noexcept {
  if (handle_ != kNoHandle) {
    ::CloseHandle(Native(handle_)); // and with it the lock
    handle_ = kNoHandle;
  }
}

bool IsBeingWritten(const std::string& path) noexcept {
  std::uint64_t size = 0;
  const HANDLE handle = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, size);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  OVERLAPPED mark = MarkByte();
  // A shared lock, so two readers looking at once do not take each other for a writer. Any failure
  // to lock counts as held.
  const bool held = ::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &mark) == 0;
  if (!held) {
    OVERLAPPED again = MarkByte();
    ::UnlockFileEx(handle, 0, 1, 0, &again);
  }
  ::CloseHandle(handle);
  return held;
}

std::vector<bool> RecordsBeingWritten(const std::string& path, const std::vector<std::uint64_t>& offsets) {
  std::vector<bool> held(offsets.size(), false);
  std::uint64_t size = 0;
  const HANDLE handle = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, size);
  if (handle == INVALID_HANDLE_VALUE) {
    return held;
  }
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    OVERLAPPED mark = RecordMark(offsets[i]);
    held[i] = ::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &mark) == 0;
    // Given back at once, so that a writer in HoldRecord gets the mark on a later attempt.
    if (!held[i]) {
      OVERLAPPED again = RecordMark(offsets[i]);
      ::UnlockFileEx(handle, 0, 1, 0, &again);
    }
  }
  ::CloseHandle(handle);
  return held;
}

bool AnyRecordBeingWritten(const std::string& path) noexcept {
  std::uint64_t size = 0;
  const HANDLE handle = OpenRegular(path, GENERIC_READ, OPEN_EXISTING, size);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  // Every mark at once: a shared lock over them all fails while one is held.
  constexpr ::DWORD kMarksHigh = 0x100; // 2^40 bytes of marks
  // The length is 0x100 * 2^32 = 2^40 bytes: it covers records at offsets below 2^40 and ends
  // short of 2^62, so a file held by HoldForWriting alone does not count.
  OVERLAPPED marks = RecordMark(0);
  const bool held = ::LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 0, kMarksHigh, &marks) == 0;
  if (!held) {
    OVERLAPPED again = RecordMark(0);
    ::UnlockFileEx(handle, 0, 0, kMarksHigh, &again);
  }
  ::CloseHandle(handle);
  return held;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) noexcept {
  try {
    // Beside the target, so that the move is a rename on the same volume. Should the name be
    // taken, CREATE_NEW fails and the target stays as it was.
    const std::string temp =
        path + ".new-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount());
    const HANDLE handle =
        ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return false;
    }
    // Flushed before the move, so that the path does not come to name a file whose data is not yet
    // on disk.
    const bool written = WriteAll(handle, data.data(), data.size(), false) && ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    if (!written ||
        !::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ::DeleteFileA(temp.c_str());
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace platform
