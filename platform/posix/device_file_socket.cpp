#include "platform/device_socket.h"

#include "platform/last_error.h"
#include "platform/runtime_dir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr std::string_view kDevicePrefix = "\\\\.\\";

// A plain file name: not empty, no folder part, not "." or "..".
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> InRuntimeSubdir(const char* subdir, std::string_view name) {
  if (!IsPlainName(name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  auto dir = RuntimeSubdir(subdir);
  if (!dir) {
    return std::nullopt;
  }
  return *dir + "/" + std::string(name);
}

std::uint64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

enum class WaitResult { kReady, kTimedOut, kFailed };

// Waits until the socket is ready for the direction or the deadline passes.
class Deadline {
public:
  explicit Deadline(DWORD timeoutMs) : infinite_(timeoutMs == INFINITE), end_(MonotonicMs() + timeoutMs) {}

  WaitResult Wait(int fd, short events) const {
    for (;;) {
      int ms = -1;
      if (!infinite_) {
        const std::uint64_t now = MonotonicMs();
        const std::uint64_t left = now >= end_ ? 0 : end_ - now;
        ms = left > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
      }
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, ms);
      if (n > 0) {
        // Hang-ups and errors show in the transfer that follows.
        return WaitResult::kReady;
      }
      if (n == 0) {
        if (!infinite_ && MonotonicMs() >= end_) {
          return WaitResult::kTimedOut;
        }
        continue;
      }
      if (errno != EINTR) {
        SetLastError(ErrorFromErrno(errno));
        return WaitResult::kFailed;
      }
    }
  }

private:
  bool infinite_;
  std::uint64_t end_;
};

// Errors of a connected socket's transfers.
DWORD TransferError(int err) {
  switch (err) {
  case EPIPE:
  case ECONNRESET:
  case ENOTCONN:
    return ERROR_BROKEN_PIPE;
  default:
    return ErrorFromErrno(err);
  }
}

class SocketDeviceFile final : public DeviceFile {
public:
  SocketDeviceFile(int fd, DWORD access) : fd_(fd), access_(access) {}
  ~SocketDeviceFile() override { Close(); }
  SocketDeviceFile(const SocketDeviceFile&) = delete;
  SocketDeviceFile& operator=(const SocketDeviceFile&) = delete;

  // poll on the socket itself is the wait; the event is not needed for it.
  TransferResult Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs,
                       TransferEvent&) override {
    *written = 0;
    if (fd_ < 0 || (access_ & GENERIC_WRITE) == 0) {
      SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
      return TransferResult::kFailed;
    }
    const Deadline deadline(timeoutMs);
    for (;;) {
      const ssize_t n = ::send(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        *written = static_cast<DWORD>(n);
        return TransferResult::kCompleted;
      }
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        SetLastError(TransferError(errno));
        return TransferResult::kFailed;
      }
      NoteTransferWaiting(false);
      if (const WaitResult w = deadline.Wait(fd_, POLLOUT); w != WaitResult::kReady) {
        return Finish(w);
      }
    }
  }

  // The receive waits inside recv itself, bounded by the socket's receive
  // time-out, so that a packet costs one system call, as it does with no
  // time-out at all. The socket keeps a slice of at most kSliceMs; a longer
  // wait receives again until its deadline, so the slice changes only when
  // a wait has less than a slice left.
  TransferResult Read(void* buffer, DWORD capacity, DWORD* read, DWORD timeoutMs, TransferEvent&) override {
    *read = 0;
    if (fd_ < 0 || (access_ & GENERIC_READ) == 0) {
      SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
      return TransferResult::kFailed;
    }
    // recv of 0 bytes could not tell a packet from the end of the stream.
    char scratch = 0;
    void* into = capacity > 0 ? buffer : &scratch;
    const std::size_t size = capacity > 0 ? capacity : 1;
    const bool infinite = timeoutMs == INFINITE;
    std::uint64_t now = MonotonicMs();
    const std::uint64_t end = now + (infinite ? 0 : timeoutMs);
    for (;; now = MonotonicMs()) {
      const std::uint64_t left =
          infinite ? kSliceMs : (now >= end ? 0 : std::min<std::uint64_t>(end - now, kSliceMs));
      if (left > 0 && !SetSlice(static_cast<int>(left))) {
        SetLastError(ErrorFromErrno(errno));
        return TransferResult::kFailed;
      }
      if (left > 0) {
        NoteTransferWaiting(true);
      }
      // One packet; SOCK_SEQPACKET drops what does not fit.
      const ssize_t n = ::recv(fd_, into, size, left > 0 ? 0 : MSG_DONTWAIT);
      if (n > 0) {
        *read = capacity > 0 ? static_cast<DWORD>(n) : 0;
        return TransferResult::kCompleted;
      }
      if (n == 0) {
        // The device closed its end.
        SetLastError(ERROR_BROKEN_PIPE);
        return TransferResult::kFailed;
      }
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        SetLastError(TransferError(errno));
        return TransferResult::kFailed;
      }
      if (left == 0) {
        return Finish(WaitResult::kTimedOut);
      }
    }
  }

  bool Close() noexcept override {
    if (fd_ < 0) {
      return true;
    }
    const int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is gone all the same on Linux.
    if (::close(fd) != 0 && errno != EINTR) {
      SetLastError(ErrorFromErrno(errno));
      return false;
    }
    return true;
  }

private:
  static constexpr int kSliceMs = 500;

  // Gives the socket's receive time-out the slice, unless it has it already.
  bool SetSlice(int ms) {
    if (ms == sliceMs_) {
      return true;
    }
    const timeval tv{ms / 1000, (ms % 1000) * 1000};
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
      return false;
    }
    sliceMs_ = ms;
    return true;
  }

  static TransferResult Finish(WaitResult w) {
    if (w == WaitResult::kTimedOut) {
      // Nothing was taken from or given to the socket: nothing to cancel.
      SetLastError(ERROR_SUCCESS);
      return TransferResult::kTimedOut;
    }
    return TransferResult::kFailed;
  }

  int fd_;
  DWORD access_;
  int sliceMs_ = 0; // 0: the socket has no receive time-out yet
};

} // namespace

std::optional<std::string> SocketPathForDevice(std::string_view devicePath) {
  if (devicePath.starts_with(kPipePrefix)) {
    return InRuntimeSubdir("pipe", devicePath.substr(kPipePrefix.size()));
  }
  if (devicePath.starts_with(kDevicePrefix)) {
    return InRuntimeSubdir("devices", devicePath.substr(kDevicePrefix.size()));
  }
  if (devicePath.starts_with('/') && devicePath.find('\0') == std::string_view::npos) {
    return std::string(devicePath);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

std::unique_ptr<DeviceFile> OpenSocketDeviceFile(const std::string& socketPath, DWORD access) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) {
    // No socket can be reached by such a name.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    switch (err) {
    case EAGAIN:
      // The device's queue of waiting openers is full: someone else has it.
      SetLastError(ERROR_SHARING_VIOLATION);
      break;
    case EPROTOTYPE:
      // Something listens there, but it is no device.
      SetLastError(ERROR_FILE_NOT_FOUND);
      break;
    default:
      SetLastError(ErrorFromErrno(err));
      break;
    }
    return nullptr;
  }
  // Connected without waiting; from now on receives wait inside recv (sends
  // still do not wait there: they pass MSG_DONTWAIT).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    SetLastError(ErrorFromErrno(errno));
    ::close(fd);
    return nullptr;
  }
  try {
    return std::make_unique<SocketDeviceFile>(fd, access);
  } catch (...) {
    ::close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

} // namespace platform
