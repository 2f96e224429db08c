/*
 * Builds a named mutex from an flock on a file in the runtime folder. The kernel drops the lock
 * with its last descriptor, so a dead holder leaves only an unlocked file behind.
 */
#include "platform/named_mutex.h"

#include "platform/last_error.h"
#include "platform/runtime_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

NamedMutex NamedMutex::Create(std::string_view name) noexcept {
  try {
    auto dir = RuntimeSubdir("mutex");
    if (!dir) {
      if (GetLastError() == ERROR_SUCCESS || GetLastError() == ERROR_ALREADY_EXISTS) {
        // ERROR_ALREADY_EXISTS is kept for a lock held elsewhere, so other failures must not leave
        // it, or success, behind.
        SetLastError(ERROR_ACCESS_DENIED);
      }
      return NamedMutex();
    }
    const std::string path = *dir + "/" + EncodeMutexName(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      DWORD err = ErrorFromErrno(errno);
      SetLastError(err == ERROR_ALREADY_EXISTS ? ERROR_ACCESS_DENIED : err);
      return NamedMutex();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK) {
        SetLastError(ERROR_ALREADY_EXISTS);
        // This object has a handle but not the lock; the last error alone tells it from the
        // holder's.
        return NamedMutex(fd);
      }
      ::close(fd);
      SetLastError(ErrorFromErrno(err));
      return NamedMutex();
    }
    SetLastError(ERROR_SUCCESS);
    return NamedMutex(fd);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NamedMutex();
  }
}

void NamedMutex::Close() noexcept {
  if (handle_ != kNoHandle) {
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
  }
}

} // namespace platform
