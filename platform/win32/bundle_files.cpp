/*
 * Writes files that must not exist yet and lists a folder's plain files, through wide Win32 calls
 * on paths converted from UTF-8. WriteNewFile creates, writes, flushes and closes; if a step after
 * creation fails, it removes its file. ErrorOf sorts failures to create into causes a caller can
 * tell apart, while later ones give kOther.
 */
#include "platform/bundle_files.h"

#include "platform/win32/utf16.h"

#include <algorithm>
#include <ctime>

#include <windows.h>

namespace platform {

namespace {

NewFileError ErrorOf(::DWORD error) {
  switch (error) {
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return NewFileError::kExists;
  case ERROR_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT:
    return NewFileError::kNotPermitted;
  case ERROR_PATH_NOT_FOUND:
  case ERROR_FILE_NOT_FOUND:
  case ERROR_INVALID_NAME:
    return NewFileError::kNoFolder;
  default:
    return NewFileError::kOther;
  }
}

} // namespace

NewFileError WriteNewFile(const std::string& path, const std::string& bytes) {
  const std::wstring wide = Utf8ToUtf16(path);
  // CREATE_NEW fails on anything at the name, a link or junction included.
  HANDLE file =
      ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return ErrorOf(::GetLastError());
  }
  bool ok = true;
  for (std::size_t done = 0; done < bytes.size() && ok;) {
    const std::size_t rest = bytes.size() - done;
    // WriteFile counts in 32 bits, so one pass offers at most 1 GiB: 2.5 GiB takes at least three.
    const ::DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<::DWORD>(rest);
    ::DWORD written = 0;
    // A write that succeeds with 0 bytes counts as failure, or the loop would never end.
    ok = ::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
    done += written;
  }
  // The call stands before `&& ok` so that it runs even after a failed write. The close must come
  // before the delete, since the handle shares nothing.
  ok = ::FlushFileBuffers(file) && ok;
  ok = ::CloseHandle(file) && ok;
  if (!ok) {
    ::DeleteFileW(wide.c_str());
    return NewFileError::kOther;
  }
  return NewFileError::kNone;
}

std::vector<std::string> RegularFilesIn(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  const std::wstring wideFolder = Utf8ToUtf16(folder);
  const ::DWORD attributes = ::GetFileAttributesW(wideFolder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return names;
  }
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((wideFolder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
      continue;
    }
    const std::string name = Utf16ToUtf8(found.cFileName);
    // Strictly longer: a file named just ".zip" is not listed for the suffix ".zip".
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  // The system's order depends on the file system; sorting makes it the same everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

bool SomethingAt(const std::string& path) {
  return ::GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::int64_t UnixTimeNow() noexcept {
  return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace platform
