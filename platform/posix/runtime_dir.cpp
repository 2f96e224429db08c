#include "platform/runtime_dir.h"

#include "platform/last_error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Makes the folder (mode 0700) if missing and checks that it is ours and
// writable by nobody else.
bool EnsureSafeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

} // namespace

std::optional<std::string> RuntimeDir() {
  std::string dir;
  if (const char* env = std::getenv("TQ_RUNTIME_DIR"); env != nullptr && *env != '\0') {
    dir = env;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    dir = std::string(xdg) + "/tq";
  } else {
    dir = "/tmp/tq-" + std::to_string(::geteuid());
  }
  if (!EnsureSafeDir(dir)) {
    return std::nullopt;
  }
  char real[PATH_MAX];
  if (::realpath(dir.c_str(), real) == nullptr) {
    SetLastError(ErrorFromErrno(errno));
    return std::nullopt;
  }
  return std::string(real);
}

std::optional<std::string> RuntimeSubdir(const char* name) {
  auto base = RuntimeDir();
  if (!base) {
    return std::nullopt;
  }
  std::string dir = *base + "/" + name;
  if (!EnsureSafeDir(dir)) {
    return std::nullopt;
  }
  return dir;
}

} // namespace platform
