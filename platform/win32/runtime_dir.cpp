#include "platform/runtime_dir.h"
#include "platform/last_error.h"

#include <cstdlib>
#include <vector>

#include <windows.h>

namespace platform {

namespace {

struct DirFault {
  ::DWORD error;
  std::string reason;
};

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

// Makes the folder if missing and checks that it is a plain folder. Under
// the user's own temp folder nobody else can write it.
std::optional<DirFault> CheckSafeDir(const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    const ::DWORD err = ::GetLastError();
    return DirFault{err, "it cannot be created (" + SystemMessage(err) + ")"};
  }
  const ::DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const ::DWORD err = ::GetLastError();
    return DirFault{err, "it cannot be examined (" + SystemMessage(err) + ")"};
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return DirFault{ERROR_ACCESS_DENIED, "it is a symbolic link"};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return DirFault{ERROR_ACCESS_DENIED, "it is not a folder"};
  }
  return std::nullopt;
}

bool EnsureSafeDir(const std::string& path) {
  if (const auto fault = CheckSafeDir(path)) {
    SetLastError(fault->error);
    return false;
  }
  return true;
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
    path.pop_back();
  }
  return path;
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

// The absolute form of the path; nothing with the last error set on failure.
std::optional<std::string> FullPath(const std::string& path) {
  const ::DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return std::nullopt;
  }
  std::vector<char> buffer(size);
  const ::DWORD n = ::GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr);
  if (n == 0 || n >= size) {
    return std::nullopt;
  }
  return WithoutTrailingSeparator(std::string(buffer.data(), n));
}

} // namespace

std::optional<std::string> RuntimeDir() {
  const std::string dir = ChosenRuntimeDir();
  if (!EnsureSafeDir(dir)) {
    return std::nullopt;
  }
  return FullPath(dir);
}

std::optional<std::string> RuntimeSubdir(const char* name) {
  auto base = RuntimeDir();
  if (!base) {
    return std::nullopt;
  }
  std::string dir = *base + "\\" + name;
  if (!EnsureSafeDir(dir)) {
    return std::nullopt;
  }
  return dir;
}

std::optional<std::string> RuntimeDirProblem(std::initializer_list<const char*> subdirs) {
  const std::string dir = ChosenRuntimeDir();
  auto fault = CheckSafeDir(dir);
  std::string where = dir;
  std::optional<std::string> full;
  if (!fault && !(full = FullPath(dir))) {
    const ::DWORD err = ::GetLastError();
    fault = DirFault{err, "its path cannot be resolved (" + SystemMessage(err) + ")"};
  }
  for (auto it = subdirs.begin(); !fault && it != subdirs.end(); ++it) {
    where = *full + "\\" + *it;
    fault = CheckSafeDir(where);
  }
  if (!fault) {
    return std::nullopt;
  }
  return "runtime folder " + where + " cannot be used: " + fault->reason;
}

} // namespace platform
