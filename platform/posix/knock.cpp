/*
 * Lets one process signal another through a Unix socket whose path both derive from the same name.
 * KnockListener binds the socket and serves it on a thread of its own, which runs the callback for
 * each accepted connection; no bytes are exchanged, the connection is the whole message. The
 * destructor wakes that thread through a pipe and joins it before the socket's path and
 * descriptors go.
 */
#include "platform/knock.h"

#include "platform/named_mutex.h"
#include "platform/runtime_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// <runtime dir>/knock/<encoded name>, when it fits a socket's address.
std::optional<sockaddr_un> KnockAddress(std::string_view name) {
  const std::optional<std::string> dir = RuntimeSubdir("knock");
  if (!dir) {
    return std::nullopt;
  }
  const std::string path = *dir + "/" + EncodeMutexName(name);
  sockaddr_un address{};
  // A path as long as sun_path is refused too: the zeroed byte left after the copy ends the
  // string, which the listener later reads back as its path.
  if (path.size() >= sizeof address.sun_path) {
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  return address;
}

} // namespace

struct KnockListener::Impl {
  int socket = -1;
  int stop[2] = {-1, -1};
  std::string path;
  std::function<void()> heard;
  std::thread thread;

  void Serve() {
    for (;;) {
      pollfd waits[2] = {{socket, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      // Looked at before the socket, so a stop wins over knocks still waiting.
      if (waits[1].revents != 0) {
        return;
      }
      const int knock = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (knock >= 0) {
        ::close(knock);
        heard();
      }
    }
  }

  ~Impl() {
    for (int fd : {socket, stop[0], stop[1]}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
};

KnockListener::KnockListener(std::string_view name, std::function<void()> heard) {
  const std::optional<sockaddr_un> address = KnockAddress(name);
  if (!address) {
    return;
  }
  auto impl = std::make_unique<Impl>();
  impl->heard = std::move(heard);
  impl->path = address->sun_path;
  impl->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A return before impl_ is set leaves listening() false, and Impl's destructor closes whatever
  // was opened.
  if (impl->socket < 0 || ::pipe2(impl->stop, O_CLOEXEC) != 0) {
    return;
  }
  // Whoever holds the program's mutex is the one copy that listens: a socket
  // left at the name is a dead copy's.
  struct stat st {};
  if (::lstat(impl->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    ::unlink(impl->path.c_str());
  }
  if (::bind(impl->socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(impl->socket, 4) != 0) {
    return;
  }
  // The Impl stays at its heap address when the unique_ptr is moved, so the thread's plain pointer
  // remains good until the join.
  Impl* serving = impl.get();
  impl->thread = std::thread([serving] { serving->Serve(); });
  impl_ = std::move(impl);
}

KnockListener::~KnockListener() {
  if (!impl_) {
    return;
  }
  const char stop = 0;
  while (::write(impl_->stop[1], &stop, 1) < 0 && errno == EINTR) {
  }
  impl_->thread.join();
  ::unlink(impl_->path.c_str());
}

bool KnockListener::listening() const noexcept {
  return impl_ != nullptr;
}

bool Knock(std::string_view name) noexcept {
  try {
    const std::optional<sockaddr_un> address = KnockAddress(name);
    if (!address) {
      return false;
    }
    // Non-blocking, so a full backlog makes connect fail at once instead of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      return false;
    }
    // connect succeeds once the connection is queued: true means somebody listens, not that the
    // callback has run.
    const bool heard = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::close(fd);
    return heard;
  } catch (...) {
    return false;
  }
}

} // namespace platform
