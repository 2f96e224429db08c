#include "platform/last_error.h"
#include "platform/runtime_dir_checks.h"

#include <cstdlib>
#include <vector>

#include <windows.h>

namespace platform {

namespace {

std::string SystemMessage(::DWORD error) {
  char* text = nullptr;
  const ::DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
  if (text != nullptr) {
    ::LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
    path.pop_back();
  }
  return path;
}

} // namespace

// Makes the folder if missing and checks that it is a plain folder. Under
// the user's own temp folder nobody else can write it.
std::optional<DirFault> CheckSafeDir(const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    const ::DWORD err = ::GetLastError();
    return DirFault{static_cast<DWORD>(err), "it cannot be created (" + SystemMessage(err) + ")"};
  }
  const ::DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const ::DWORD err = ::GetLastError();
    return DirFault{static_cast<DWORD>(err), "it cannot be examined (" + SystemMessage(err) + ")"};
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return DirFault{ERROR_ACCESS_DENIED, "it is a symbolic link"};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return DirFault{ERROR_ACCESS_DENIED, "it is not a folder"};
  }
  return std::nullopt;
}

// TQ_RUNTIME_DIR, else a "tq" folder in the user's temp folder (or in
// %LOCALAPPDATA% when there is none).
std::string ChosenRuntimeDir() {
  if (const char* env = std::getenv("TQ_RUNTIME_DIR"); env != nullptr && *env != '\0') {
    return WithoutTrailingSeparator(env);
  }
  char temp[MAX_PATH + 1];
  const ::DWORD n = ::GetTempPathA(sizeof temp, temp);
  if (n > 0 && n < sizeof temp) {
    return WithoutTrailingSeparator(std::string(temp, n)) + "\\tq";
  }
  const char* local = std::getenv("LOCALAPPDATA");
  return std::string(local != nullptr ? local : ".") + "\\tq";
}

std::optional<std::string> CanonicalDir(const std::string& path, DirFault* fault) {
  const ::DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  std::vector<char> buffer(size > 0 ? size : 1);
  const ::DWORD n = size > 0 ? ::GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr) : 0;
  if (n == 0 || n >= size) {
    const ::DWORD err = n == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    *fault = DirFault{static_cast<DWORD>(err), "its path cannot be resolved (" + SystemMessage(err) + ")"};
    return std::nullopt;
  }
  return WithoutTrailingSeparator(std::string(buffer.data(), n));
}

} // namespace platform
