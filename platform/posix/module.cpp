/*
 * Knows a single module, the running program, whose path it reads from the /proc/self/exe link.
 * Its fixed handle and kSelfModule both stand for it; other handles fail with ERROR_MOD_NOT_FOUND.
 */
#include "platform/module.h"

#include "platform/last_error.h"
#include "platform/module_path.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace platform {

namespace {

constexpr HMODULE kInstance = 0x00400000;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;

} // namespace

HMODULE InstanceHandle() noexcept {
  return kInstance;
}

bool SystemModulePath(HMODULE module, std::string* out) {
  if (module != kSelfModule && module != kInstance) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  // readlink writes no terminating NUL, so the length must come from n.
  out->assign(buf, static_cast<std::size_t>(n));
  return true;
}

} // namespace platform
