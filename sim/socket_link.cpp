/*
 * Carries the scanner's packets over a Unix-domain socket. The serving thread polls the wake pipe
 * together with the listener or the open connection, while other threads may make the listener
 * appear and wake that poll. Prepare comes before everything else, and Receive and Send need a
 * connection accepted by AwaitClient.
 */
#include "platform/runtime_dir.h"
#include "sim/link.h"
#include "sim/socket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

class SocketLink final : public Link {
public:
  ~SocketLink() override {
    EndConnection();
    Disappear();
  }

  bool Prepare(const char* folder, const std::string& name, std::string* error) override {
    const auto dir = platform::RuntimeSubdir(folder);
    if (!dir) {
      if (error) {
        *error = "cannot make the runtime folder";
      }
      return false;
    }
    path_ = *dir + "/" + name;
    // Opened here and not in Appear, so the serving thread can be woken while the scanner is away.
    return wake_.Open(error);
  }

  std::string Address() const override { return path_; }

  bool Appear(std::string* error) override {
    if (!listener_.Open(path_, error)) {
      return false;
    }
    // Published only after listening has begun, so Present turns true when clients can already
    // connect.
    listenFd_.store(listener_.fd());
    return true;
  }

  void Disappear() override {
    // Withdrawn before the close, so a later load does not yield a descriptor number that has been
    // closed.
    listenFd_.store(-1);
    listener_.Close(); // and unlinks
  }

  bool Present() const override { return listenFd_.load() >= 0; }

  Event AwaitClient(int timeoutMs) override {
    const int listenFd = listenFd_.load();
    if (listenFd < 0) {
      Pause(timeoutMs);
      return Event::kWoken;
    }
    pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {listenFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    if (n == 0) {
      return Event::kTimedOut;
    }
    // The wake pipe goes first: a client that arrived at the same time stays in the backlog for
    // the next call.
    if (n < 0 || fds[0].revents != 0) {
      wake_.Drain();
      return Event::kWoken;
    }
    conn_ = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0 ? Event::kConnected : Event::kWoken;
  }

  Event Receive(std::string& buffer, std::size_t* size, int timeoutMs) override {
    const int listenFd = listenFd_.load();
    pollfd fds[3] = {{wake_.fd(), POLLIN, 0}, {conn_, POLLIN, 0}, {listenFd, POLLIN, 0}};
    // An open connection can outlast the listener during a restart; then only the first two
    // entries are polled.
    const int n = ::poll(fds, listenFd >= 0 ? 3 : 2, timeoutMs);
    if (n == 0) {
      return Event::kTimedOut;
    }
    if (n < 0 || fds[0].revents != 0) {
      wake_.Drain();
      return Event::kWoken;
    }
    if (fds[1].revents != 0) {
      // MSG_TRUNC returns the packet's full length even when it did not fit: 600 bytes into a
      // 512-byte buffer give 600, which is cut to 512 below, and the rest is discarded.
      const ssize_t got = ::recv(conn_, buffer.data(), buffer.size(), MSG_TRUNC);
      if (got < 0 && errno == EINTR) {
        return Event::kWoken;
      }
      if (got <= 0) {
        // Before looking at the backlog: whoever waits there may be our peer, back again.
        return Event::kClosed;
      }
      *size = std::min<std::size_t>(static_cast<std::size_t>(got), buffer.size());
      return Event::kMessage;
    }
    // One connection at a time: a second client is turned away at once
    // instead of waiting unseen in the backlog.
    const int other = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (other >= 0) {
      ::close(other);
    }
    return Event::kWoken;
  }

  bool Send(std::string_view message) override {
    // MSG_NOSIGNAL makes a vanished peer a false result instead of a SIGPIPE that would end the
    // process.
    return ::send(conn_, message.data(), message.size(), MSG_NOSIGNAL) >= 0;
  }

  void EndConnection() override {
    if (conn_ >= 0) {
      ::close(conn_);
      conn_ = -1;
    }
  }

  void Pause(int timeoutMs) override { wake_.Wait(timeoutMs); }
  void Wake() override { wake_.Signal(); }

private:
  std::string path_;
  Listener listener_;
  // The listener's descriptor, read by the serving thread while another may
  // bring the scanner back; -1 while away.
  std::atomic<int> listenFd_{-1};
  int conn_ = -1;
  WakePipe wake_;
};

} // namespace

std::unique_ptr<Link> Link::Make() {
  return std::make_unique<SocketLink>();
}

} // namespace sim
