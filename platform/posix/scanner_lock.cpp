#include "platform/scanner_lock.h"

#include "platform/device_socket.h"
#include "platform/device_usb.h"
#include "platform/last_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr char kDefaultFolder[] = "/run/lock";
// A lock file others can open (and flock) but not write.
constexpr mode_t kLockMode = 0644;
// A file removed by its holder between our open and our flock is tried again.
constexpr int kAttempts = 8;

class Fd {
public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd) noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

private:
  int fd_;
};

// A folder every copy can share safely: ours or root's, and sticky when
// others may write in it (so nobody removes another's lock file).
bool IsSafeFolder(const struct stat& st) {
  if (!S_ISDIR(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != 0)) {
    return false;
  }
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// A file of ours or root's; one of another user may be planted to hold us up
// or fool us, so it counts as held.
bool IsTrustedFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string ScannerLockFolder() {
  if (const char* env = std::getenv("TQ_LOCK_DIR"); env != nullptr && *env != '\0') {
    return env;
  }
  return kDefaultFolder;
}

std::string ScannerPlaceKey(std::string_view devicePath) {
  if (const auto usb = usb::ParseUsbPath(devicePath)) {
    std::string key = "usb-" + std::to_string(usb->bus);
    char separator = '-';
    for (const std::uint8_t port : usb->ports) {
      key += separator + std::to_string(port);
      separator = '.';
    }
    return key;
  }
  // The socket's own path, whatever links lead to it: it is bound anew at the
  // same path when the scanner comes back.
  if (const auto socket = SocketPathForDevice(devicePath)) {
    if (char* real = ::realpath(socket->c_str(), nullptr)) {
      std::string key = std::string("socket") + real;
      std::free(real);
      return key;
    }
    return "socket" + *socket;
  }
  return std::string(devicePath);
}

ScannerLock ScannerLock::Take(std::string_view key) noexcept {
  ScannerLock lock;
  const auto fail = [&lock](LockState state, DWORD error) {
    lock.state_ = state;
    lock.error_ = error;
    SetLastError(error);
    return std::move(lock);
  };
  try {
    const std::string folder = ScannerLockFolder();
    const std::string name = ScannerLockName(key);
    if (folder != kDefaultFolder) {
      // A folder of the caller's choosing is made when missing, as the
      // runtime folder is; the checks below judge it either way.
      ::mkdir(folder.c_str(), 0700);
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat dirStat {};
    if (dir.get() < 0) {
      return fail(LockState::Unavailable, ErrorFromErrno(errno));
    }
    if (::fstat(dir.get(), &dirStat) != 0 || !IsSafeFolder(dirStat)) {
      return fail(LockState::Unavailable, ERROR_ACCESS_DENIED);
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      // Opened without O_CREAT first: creating over another user's file in a
      // sticky folder is refused anyway (protected_regular). O_NONBLOCK: a
      // FIFO at the name must not stop us.
      constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
      Fd fd(::openat(dir.get(), name.c_str(), kFlags));
      if (fd.get() < 0 && errno == ENOENT) {
        fd.reset(::openat(dir.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, kLockMode));
        if (fd.get() < 0 && errno == EEXIST) {
          continue;
        }
        if (fd.get() >= 0) {
          ::fchmod(fd.get(), kLockMode); // whatever the umask: others must open it
        }
      }
      if (fd.get() < 0) {
        const int err = errno;
        // A symbolic link (ELOOP) or a file we may not open is nothing to trust.
        if (err == ELOOP || err == EACCES || err == EPERM || err == ENXIO) {
          return fail(LockState::Busy, ERROR_ACCESS_DENIED);
        }
        return fail(LockState::Unavailable, ErrorFromErrno(err));
      }
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0) {
        return fail(LockState::Unavailable, ErrorFromErrno(errno));
      }
      if (!IsTrustedFile(st)) {
        return fail(LockState::Busy, ERROR_ACCESS_DENIED);
      }
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return err == EWOULDBLOCK ? fail(LockState::Busy, ERROR_LOCK_VIOLATION)
                                  : fail(LockState::Unavailable, ErrorFromErrno(err));
      }
      // Its holder may have removed it between our open and our flock; then
      // the name is free again (or someone else's by now).
      struct stat now {};
      if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, now)) {
        continue;
      }
      lock.handle_ = fd.release();
      lock.path_ = folder + "/" + name;
      lock.state_ = LockState::Held;
      lock.error_ = ERROR_SUCCESS;
      SetLastError(ERROR_SUCCESS);
      return lock;
    }
    return fail(LockState::Busy, ERROR_LOCK_VIOLATION);
  } catch (...) {
    return fail(LockState::Unavailable, ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool ScannerLock::HeldElsewhere(std::string_view key) noexcept {
  try {
    const std::string folder = ScannerLockFolder();
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat dirStat {};
    if (dir.get() < 0 || ::fstat(dir.get(), &dirStat) != 0 || !IsSafeFolder(dirStat)) {
      return false;
    }
    const std::string name = ScannerLockName(key);
    Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
      return errno != ENOENT;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !IsTrustedFile(st)) {
      return true;
    }
    // A shared lock only for the moment of asking; the file stays.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
      return errno == EWOULDBLOCK;
    }
    return false;
  } catch (...) {
    return false;
  }
}

void ScannerLock::Release() noexcept {
  if (handle_ != kNoHandle) {
    const int fd = static_cast<int>(handle_);
    // Removed while still locked and only when the name is still this file:
    // whoever opened it meanwhile sees it gone after its flock and tries anew.
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(mine, named)) {
      ::unlink(path_.c_str()); // a file of root's in a sticky folder stays; harmless
    }
    ::close(fd);
    handle_ = kNoHandle;
  }
  path_.clear();
  state_ = LockState::Unavailable;
}

} // namespace platform
