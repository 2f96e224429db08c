/*
 * Finds the per-user base folder for settings or state files and prepares the folders on the way
 * to such a file. The environment is asked first and the account database last; an empty string
 * means that no absolute path was found.
 */
#include "platform/app_files_checks.h"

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

} // namespace

// Relative values of the variables are ignored, as the base-directory rules
// ask.
std::string UserBaseFolder(AppFileKind kind) {
  const char* variable = kind == AppFileKind::kState ? "XDG_STATE_HOME" : "XDG_CONFIG_HOME";
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return value;
  }
  const std::string home = HomeFolder();
  if (home.empty()) {
    return {};
  }
  // With HOME=/home/u and XDG_STATE_HOME unset, state goes to /home/u/.local/state.
  return home + (kind == AppFileKind::kState ? "/.local/state" : "/.config");
}

bool CanWriteFolder(const std::string& folder) {
  // Asks for the effective user, as opening a file would; creating a file needs write and search
  // permission on its folder.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool MakeAppFileFolder(const std::string& filePath) {
  const std::size_t slash = filePath.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return true;
  }
  const std::string folder = filePath.substr(0, slash);
  // For /a/b/c.log this makes /a, then /a/b, where find gives npos and substr takes the whole. The
  // search starts at 1 to skip the root's slash.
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
  // EEXIST also comes when a plain file has the name, so the last part must prove to be a folder.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
