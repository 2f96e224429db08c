#include "platform/app_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return home;
  }
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return {};
}

// The user's base folder of the kind; relative values of the variables are
// ignored, as the base-directory rules ask.
std::string UserBase(AppFileKind kind) {
  const char* variable = kind == AppFileKind::kState ? "XDG_STATE_HOME" : "XDG_CONFIG_HOME";
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return value;
  }
  const std::string home = HomeFolder();
  if (home.empty()) {
    return {};
  }
  return home + (kind == AppFileKind::kState ? "/.local/state" : "/.config");
}

} // namespace

std::string AppFilePath(std::string_view programPath, std::string_view extension, AppFileKind kind,
                        std::string_view appFolder) {
  const std::size_t slash = programPath.rfind('/');
  const std::size_t fileStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = programPath.rfind('.');
  if (dot == std::string_view::npos || dot < fileStart) {
    dot = programPath.size();
  }
  const std::string_view stem = programPath.substr(fileStart, dot - fileStart);
  if (stem.empty()) {
    return {};
  }
  const std::string folder = slash == std::string_view::npos ? std::string(".")
                             : slash == 0                    ? std::string("/")
                                                             : std::string(programPath.substr(0, slash));
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
    std::string path(programPath.substr(0, dot));
    path += extension;
    return path;
  }
  const std::string base = UserBase(kind);
  if (base.empty()) {
    return {};
  }
  std::string path = base;
  path += '/';
  path += appFolder;
  path += '/';
  path += stem;
  path += extension;
  return path;
}

bool MakeAppFileFolder(const std::string& filePath) {
  const std::size_t slash = filePath.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return true;
  }
  const std::string folder = filePath.substr(0, slash);
  for (std::size_t next = folder.find('/', 1);; next = folder.find('/', next + 1)) {
    const std::string part = folder.substr(0, next);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (next == std::string::npos) {
      break;
    }
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
