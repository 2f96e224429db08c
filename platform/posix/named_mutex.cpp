#include "platform/named_mutex.h"

#include "platform/last_error.h"
#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kMaxFileName = 255; // NAME_MAX of common file systems
constexpr std::size_t kHashDigits = 16;

// FNV-1a, 64 bits: stable across builds and programs, which must all derive
// the same file name from the same mutex name.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : name) {
    h = (h ^ c) * 0x100000001b3u;
  }
  return h;
}

} // namespace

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
  if (out.size() <= kMaxFileName) {
    return out;
  }
  // Too long for a file name: a readable start, then '~' (never produced by
  // the encoding) and the hash of the whole name.
  std::size_t keep = kMaxFileName - 1 - kHashDigits;
  if (out[keep - 1] == '%') {
    keep -= 1;
  } else if (out[keep - 2] == '%') {
    keep -= 2;
  }
  out.resize(keep);
  out.push_back('~');
  const std::uint64_t h = NameHash(name);
  for (int shift = 60; shift >= 0; shift -= 4) {
    out.push_back(kHex[(h >> shift) & 0x0F]);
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
