#include "platform/app_files_checks.h"
#include "platform/path_separator.h"

#include <cstdlib>

#include <windows.h>

namespace platform {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::size_t LastSeparator(std::string_view path) {
  return path.find_last_of(kPathSeparators);
}

} // namespace

// A probe file, made and removed at once: access rights alone do not tell
// what virtualisation and read-only media do.
bool CanWriteFolder(const std::string& folder) {
  char probe[MAX_PATH];
  if (::GetTempFileNameA(folder.c_str(), "tq", 0, probe) == 0) {
    return false;
  }
  ::DeleteFileA(probe);
  return true;
}

// %LOCALAPPDATA% for state such as logs, %APPDATA% for settings.
std::string UserBaseFolder(AppFileKind kind) {
  const char* variable = kind == AppFileKind::kState ? "LOCALAPPDATA" : "APPDATA";
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] == '\0') {
    return {};
  }
  return value;
}

bool MakeAppFileFolder(const std::string& filePath) {
  const std::size_t slash = LastSeparator(filePath);
  if (slash == std::string::npos) {
    return true;
  }
  const std::string folder = filePath.substr(0, slash);
  // Every prefix in turn; those that exist, or are a drive or a share, fail
  // harmlessly, and only the folder itself decides.
  for (std::size_t i = 1; i < folder.size(); ++i) {
    if (IsSeparator(folder[i]) && !IsSeparator(folder[i - 1])) {
      ::CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
    }
  }
  ::CreateDirectoryA(folder.c_str(), nullptr);
  const ::DWORD attributes = ::GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace platform
