#include "platform/runtime_dir.h"

#include "platform/last_error.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct DirFault {
  DWORD error;
  std::string reason;
};

// Makes the folder (mode 0700) if missing and checks that it is ours and
// writable by nobody else; what is wrong with it otherwise.
std::optional<DirFault> CheckSafeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    return DirFault{ErrorFromErrno(err), std::string("it cannot be created (") + std::strerror(err) + ")"};
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int err = errno;
    return DirFault{ErrorFromErrno(err), std::string("it cannot be examined (") + std::strerror(err) + ")"};
  }
  if (S_ISLNK(st.st_mode)) {
    return DirFault{ERROR_ACCESS_DENIED, "it is a symbolic link"};
  }
  if (!S_ISDIR(st.st_mode)) {
    return DirFault{ERROR_ACCESS_DENIED, "it is not a folder"};
  }
  if (st.st_uid != ::geteuid()) {
    return DirFault{ERROR_ACCESS_DENIED, "it belongs to user " + std::to_string(st.st_uid) +
                                             ", not to user " + std::to_string(::geteuid())};
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return DirFault{ERROR_ACCESS_DENIED, std::string("its group or others can write it (mode ") + mode + ")"};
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

std::string ChosenRuntimeDir() {
  if (const char* env = std::getenv("TQ_RUNTIME_DIR"); env != nullptr && *env != '\0') {
    return env;
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/tq";
  }
  return "/tmp/tq-" + std::to_string(::geteuid());
}

} // namespace

std::optional<std::string> RuntimeDir() {
  const std::string dir = ChosenRuntimeDir();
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

std::optional<std::string> RuntimeDirProblem(std::initializer_list<const char*> subdirs) {
  const std::string dir = ChosenRuntimeDir();
  auto fault = CheckSafeDir(dir);
  std::string where = dir;
  char real[PATH_MAX];
  if (!fault && ::realpath(dir.c_str(), real) == nullptr) {
    const int err = errno;
    fault = DirFault{ErrorFromErrno(err),
                     std::string("its path cannot be resolved (") + std::strerror(err) + ")"};
  }
  for (auto it = subdirs.begin(); !fault && it != subdirs.end(); ++it) {
    where = std::string(real) + "/" + *it;
    fault = CheckSafeDir(where);
  }
  if (!fault) {
    return std::nullopt;
  }
  return "runtime folder " + where + " cannot be used: " + fault->reason;
}

} // namespace platform
