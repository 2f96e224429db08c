#include "platform/app_files_checks.h"
#include "platform/path_separator.h"
#include "platform/win32/environment.h"
#include "platform/win32/utf16.h"

#include <windows.h>

namespace platform {

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

std::size_t LastSeparator(std::string_view path) {
  return path.find_last_of(kPathSeparators);
}

} // namespace

// A probe file, made and removed at once: access rights alone do not tell
// what virtualisation and read-only media do.
bool CanWriteFolder(const std::string& folder) {
  wchar_t probe[MAX_PATH];
  if (::GetTempFileNameW(Utf8ToUtf16(folder).c_str(), L"tq", 0, probe) == 0) {
    return false;
  }
  ::DeleteFileW(probe);
  return true;
}

// %LOCALAPPDATA% for state such as logs, %APPDATA% for settings.
std::string UserBaseFolder(AppFileKind kind) {
  return EnvironmentValue(kind == AppFileKind::kState ? "LOCALAPPDATA" : "APPDATA").value_or("");
}

bool MakeAppFileFolder(const std::string& filePath) {
  const std::size_t slash = LastSeparator(filePath);
  if (slash == std::string::npos) {
    return true;
  }
  const std::wstring folder = Utf8ToUtf16(filePath.substr(0, slash));
  // Every prefix in turn; those that exist, or are a drive or a share, fail
  // harmlessly, and only the folder itself decides.
  for (std::size_t i = 1; i < folder.size(); ++i) {
    if (IsSeparator(folder[i]) && !IsSeparator(folder[i - 1])) {
      ::CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
  }
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const ::DWORD attributes = ::GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace platform
