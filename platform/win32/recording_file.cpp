/*
 * Creates recording files at a fixed full size, maps them into memory for writing, and lists and
 * removes finished ones. Create reserves all the space and hands out a RecordingFile whose base_
 * points at the mapped bytes; Close cuts the file down to size_, the part in use. The open handle
 * shares reading only, which keeps RemoveRecording from deleting a file still being written.
 * Failures come back as a RecordingFileError in the object or as a plain false or an empty list,
 * not as exceptions from the noexcept functions.
 */
#include "platform/recording_file.h"

#include "platform/app_files.h"
#include "platform/win32/utf16.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <windows.h>

namespace platform {

namespace {

HANDLE Native(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// A name already taken comes out as kNotRegular, the same as something that is no plain file; a
// file that another handle keeps from being shared comes out as kNotPermitted.
RecordingFileError ErrorOf(::DWORD error) noexcept {
  switch (error) {
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
  case ERROR_CANT_ACCESS_FILE:
    return RecordingFileError::kNotRegular;
  case ERROR_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT:
  case ERROR_SHARING_VIOLATION:
    return RecordingFileError::kNotPermitted;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
  case ERROR_NOT_ENOUGH_QUOTA:
    return RecordingFileError::kNoSpace;
  default:
    return RecordingFileError::kOther;
  }
}

} // namespace

RecordingFile RecordingFile::Create(const std::string& path, const void* head, std::size_t headSize,
                                    std::uint64_t capacity, std::uint32_t skipType) noexcept {
  RecordingFile file;
  // Rounded up to a multiple of 4: 1001 becomes 1004. A value so near the 64-bit limit that the
  // sum wraps becomes 0 and is refused by the next check.
  capacity = (capacity + 3) & ~std::uint64_t{3};
  // The head has to be a multiple of 4 bytes long and leave at least 12 bytes after it. The upper
  // bound keeps the capacity within 32 bits.
  if (capacity > 0xFFFFFFF0u || headSize % 4 != 0 || headSize + 12 > capacity) {
    file.error_ = RecordingFileError::kOther;
    return file;
  }
  std::wstring wide;
  try {
    wide = Utf8ToUtf16(path);
  } catch (...) {
    file.error_ = RecordingFileError::kOther;
    return file;
  }
  // CREATE_NEW takes nothing that lies there, a link included. Shared for
  // reading only: while it is written nobody else writes, renames or
  // removes it, which is its writer's lock.
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file.error_ = ErrorOf(::GetLastError());
    return file;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  file.capacity_ = capacity;
  file.skipType_ = skipType;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular =
      ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  // The mapping makes the file its full size, the disk space taken at once.
  const HANDLE mapping =
      regular ? ::CreateFileMappingW(handle, nullptr, PAGE_READWRITE, static_cast<::DWORD>(capacity >> 32),
                                     static_cast<::DWORD>(capacity), nullptr)
              : nullptr;
  void* base = mapping != nullptr ? ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, capacity) : nullptr;
  // Also reached when the file is not regular, as mapping and base are then null. The error is
  // read first, before the clean-up calls can change it, and the file is closed before it is
  // deleted, because its own handle does not share deletion.
  if (base == nullptr) {
    file.error_ = regular ? ErrorOf(::GetLastError()) : RecordingFileError::kNotRegular;
    if (mapping != nullptr) {
      ::CloseHandle(mapping);
    }
    ::CloseHandle(handle);
    file.handle_ = -1;
    ::DeleteFileW(wide.c_str());
    return file;
  }
  file.mapping_ = reinterpret_cast<std::intptr_t>(mapping);
  file.base_ = static_cast<std::uint8_t*>(base);
  // Set before WriteHead, along with base_, so that the head is written to an object that already
  // knows its memory and its limit.
  file.reserved_ = capacity;
  file.WriteHead(head, headSize);
  return file;
}

// Nothing grows here: Create took the whole capacity, so this only compares. An end equal to
// reserved_ still fits.
bool RecordingFile::Reserve(std::uint64_t end) noexcept {
  return end <= reserved_;
}

// The order matters: Windows refuses to shorten a file while a mapping of it exists, so the view
// and the mapping go first, then the cut, then the handle that the cut needs. Each member is
// reset, so a second call does nothing.
void RecordingFile::Close() noexcept {
  if (base_ != nullptr) {
    ::UnmapViewOfFile(base_);
    base_ = nullptr;
  }
  if (mapping_ != -1) {
    ::CloseHandle(Native(mapping_));
    mapping_ = -1;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size_);
    // Should the cut fail, the unwritten block stays and the file is whole all the same.
    if (!::SetFilePointerEx(Native(handle_), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(handle_))) {
      error_ = RecordingFileError::kOther;
    }
  }
  if (handle_ != -1) {
    ::CloseHandle(Native(handle_));
    handle_ = -1;
  }
}

std::vector<RecordingEntry> ListRecordings(const std::string& folder, const std::string& suffix) {
  std::vector<RecordingEntry> found;
  WIN32_FIND_DATAW data{};
  HANDLE search = INVALID_HANDLE_VALUE;
  try {
    search = ::FindFirstFileW(Utf8ToUtf16(folder + "\\*" + suffix).c_str(), &data);
  } catch (...) {
    return found;
  }
  if (search == INVALID_HANDLE_VALUE) {
    return found;
  }
  do {
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    try {
      const std::string name = Utf16ToUtf8(data.cFileName);
      // The system's pattern also matches short 8.3 names and ignores letter case, so the suffix
      // is compared again, exactly. A name that is nothing but the suffix is left out.
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        found.push_back({name, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
      }
    } catch (...) {
    }
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  // The system promises no order of its own; names are sorted by their UTF-8 bytes.
  std::sort(found.begin(), found.end(),
            [](const RecordingEntry& a, const RecordingEntry& b) { return a.name < b.name; });
  return found;
}

// A folder or a link is refused, as is a path that does not exist, so false does not mean that a
// recording is still there.
bool RemoveRecording(const std::string& path) noexcept {
  try {
    const std::wstring wide = Utf8ToUtf16(path);
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return false;
    }
    // A writer shares its file for reading only: then this fails.
    return ::DeleteFileW(wide.c_str()) != 0;
  } catch (...) {
    return false;
  }
}

bool MakeOwnFolder(const std::string& folder) noexcept {
  try {
    if (!MakeAppFileFolder(folder + "\\-")) {
      return false;
    }
    // Asked anew after the call above, since a link to a folder could stand at the path; only a
    // real folder counts.
    const ::DWORD attributes = ::GetFileAttributesW(Utf8ToUtf16(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  } catch (...) {
    return false;
  }
}

} // namespace platform
