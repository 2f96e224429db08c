/*
 * Owns the listening socket, the client connection attempt and the pipe that interrupts a poll.
 * Listener::Open takes over its descriptor and path only once it is listening, so Close removes
 * only a path this object has bound. A signal sent through WakePipe becomes a readable descriptor,
 * which can be polled together with sockets.
 */
#include "sim/socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  // The path needs room for its terminating zero: with Linux's 108-byte sun_path the longest
  // accepted path has 107 bytes.
  if (path.size() >= sizeof address->sun_path) {
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) {
    *error = message;
  }
  return false;
}

} // namespace

int ConnectSeqPacket(const std::string& path) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, and Listener::Open decides by it whether a socket is stale.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

Listener::~Listener() {
  Close();
}

// The source is left with -1, so its destructor does not unlink the path that now belongs here.
Listener::Listener(Listener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool Listener::Open(const std::string& path, std::string* error) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, &address)) {
    return Fail(error, "socket path too long: " + path);
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return Fail(error, std::string("socket: ") + std::strerror(errno));
  }
  int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (rc != 0 && errno == EADDRINUSE) {
    struct stat st {};
    const int probe = ConnectSeqPacket(path);
    if (probe >= 0) {
      ::close(probe);
      ::close(fd);
      return Fail(error, "another scanner already serves " + path);
    }
    // Refused means that nobody listens there. errno is tested first because lstat may overwrite
    // it, and lstat does not follow links, so only a socket itself is removed, not a regular file
    // or a link.
    if (errno == ECONNREFUSED && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      ::unlink(path.c_str());
      rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
      // The probe may have changed errno; the message below is to name the failed bind.
      errno = EADDRINUSE;
    }
  }
  if (rc != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return Fail(error, "bind " + path + ": " + why);
  }
  // The mode is narrowed before listen, since no client can connect until then.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return Fail(error, "listen " + path + ": " + why);
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void Listener::Close() {
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
}

WakePipe::~WakePipe() {
  Close();
}

bool WakePipe::Open(std::string* error) {
  Close();
  // Non-blocking at both ends: Drain stops at an empty pipe, and Signal does not hang on a full
  // one.
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds_[0] = fds_[1] = -1;
    return Fail(error, std::string("pipe: ") + std::strerror(errno));
  }
  return true;
}

void WakePipe::Close() {
  for (int& fd : fds_) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
}

// The byte stays until drained, so a signal sent just before the other thread polls is not lost.
void WakePipe::Signal() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(fds_[1], &byte, 1); // a full pipe wakes just as well
}

void WakePipe::Drain() {
  char bytes[64];
  while (::read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

// An interrupted poll also returns early, so callers with a deadline check the clock again.
void WakePipe::Wait(int timeoutMs) {
  pollfd p{fds_[0], POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) > 0) {
    Drain();
  }
}

} // namespace sim
