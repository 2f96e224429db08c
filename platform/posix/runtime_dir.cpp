/*
 * Chooses the path of the runtime folder, makes the folder and judges whether it may be used.
 * CheckSafeDir returns the first fault it meets, with an error code, a readable reason and a kind,
 * or nothing when the folder passes. CanonicalDir gives the path with links resolved and reports
 * failure through the same DirFault type.
 */
#include "platform/last_error.h"
#include "platform/runtime_dir_checks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Makes the folder (mode 0700) if missing and checks that it is ours and
// writable by nobody else.
std::optional<DirFault> CheckSafeDir(const std::string& path) {
  // mkdir makes only the last part of the path, so the parent must exist. EEXIST says nothing
  // about what lies there; the checks below find that out.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    return DirFault{ErrorFromErrno(err), std::string("it cannot be created (") + std::strerror(err) + ")",
                    DirFaultKind::kCannotCreate, std::strerror(err)};
  }
  struct stat st {};
  // lstat looks at a link itself, where stat would judge the folder it leads to.
  if (::lstat(path.c_str(), &st) != 0) {
    const int err = errno;
    return DirFault{ErrorFromErrno(err), std::string("it cannot be examined (") + std::strerror(err) + ")",
                    DirFaultKind::kCannotExamine, std::strerror(err)};
  }
  if (S_ISLNK(st.st_mode)) {
    return DirFault{ERROR_ACCESS_DENIED, "it is a symbolic link", DirFaultKind::kSymbolicLink};
  }
  if (!S_ISDIR(st.st_mode)) {
    return DirFault{ERROR_ACCESS_DENIED, "it is not a folder", DirFaultKind::kNotFolder};
  }
  if (st.st_uid != ::geteuid()) {
    return DirFault{ERROR_ACCESS_DENIED,
                    "it belongs to user " + std::to_string(st.st_uid) + ", not to user " +
                        std::to_string(::geteuid()),
                    DirFaultKind::kOtherOwner, std::to_string(st.st_uid), std::to_string(::geteuid())};
  }
  // The sticky bit is no excuse here: mode 0755 passes, while 0775 and 1777 are refused.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    // The mask leaves at most four octal digits, which fit the buffer with their NUL.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return DirFault{ERROR_ACCESS_DENIED, std::string("its group or others can write it (mode ") + mode + ")",
                    DirFaultKind::kOthersWrite, mode};
  }
  return std::nullopt;
}

// $TQ_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tq, else /tmp/tq-<uid>.
std::string ChosenRuntimeDir() {
  // A variable set to the empty string counts as unset.
  if (const char* env = std::getenv("TQ_RUNTIME_DIR"); env != nullptr && *env != '\0') {
    return env;
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/tq";
  }
  return "/tmp/tq-" + std::to_string(::geteuid());
}

std::optional<std::string> CanonicalDir(const std::string& path, DirFault* fault) {
  char real[PATH_MAX];
  // realpath needs the folder to exist, so this works only once it has been made.
  if (::realpath(path.c_str(), real) == nullptr) {
    const int err = errno;
    *fault =
        DirFault{ErrorFromErrno(err), std::string("its path cannot be resolved (") + std::strerror(err) + ")",
                 DirFaultKind::kUnresolvable, std::strerror(err)};
    return std::nullopt;
  }
  return std::string(real);
}

} // namespace platform
