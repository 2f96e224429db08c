#include "platform/named_mutex.h"

#include "platform/last_error.h"
#include "platform/runtime_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::string EncodeMutexName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size() * 3);
  for (unsigned char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

NamedMutex NamedMutex::Create(std::string_view name) noexcept {
  try {
    auto dir = RuntimeSubdir("mutex");
    if (!dir) {
      if (GetLastError() == ERROR_SUCCESS || GetLastError() == ERROR_ALREADY_EXISTS) {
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
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

} // namespace platform
