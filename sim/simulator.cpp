#include "sim/simulator.h"

#include "platform/runtime_dir.h"
#include "sim/command_log.h"
#include "sim/device.h"
#include "sim/socket.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// How long a dropping scanner waits for the tool's next command.
constexpr std::chrono::milliseconds kDropWithoutCommand{1000};

int PollTimeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

struct Simulator::Impl {
  explicit Impl(Options o) : options(std::move(o)), device(options) {}

  // Everything below is guarded by lock, except the thread and the wake pipe's
  // ends, which only Start and Stop change.
  Options options;
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  Device device;
  std::string path;
  std::optional<Listener> listener;
  std::optional<Clock::time_point> comeBackAt;
  bool started = false;
  bool stopping = false;
  std::size_t handled = 0;
  int connections = 0;
  CommandLog log;
  WakePipe wake;
  std::thread thread;

  void Tell(const std::string& event) {
    if (options.onEvent && !event.empty()) {
      options.onEvent(event);
    }
  }

  // Under lock.
  bool Appear(std::string* error) {
    Listener l;
    if (!l.Open(path, error)) {
      return false;
    }
    listener = std::move(l);
    comeBackAt.reset();
    changed.notify_all();
    return true;
  }

  // Under lock.
  void Disappear() {
    listener.reset(); // closes and unlinks
    changed.notify_all();
  }

  bool IsStopping() {
    std::lock_guard g(lock);
    return stopping;
  }

  // Waits up to the deadline, returning early only when stopping.
  void Pause(std::chrono::milliseconds delay) {
    const auto until = Clock::now() + delay;
    while (!IsStopping() && Clock::now() < until) {
      wake.Wait(PollTimeout(until));
    }
  }

  void Run() {
    for (;;) {
      int listenFd = -1;
      std::optional<Clock::time_point> due;
      {
        std::unique_lock g(lock);
        if (stopping) {
          return;
        }
        if (!listener && comeBackAt && Clock::now() >= *comeBackAt) {
          std::string error;
          if (!Appear(&error)) {
            comeBackAt.reset();
            g.unlock();
            Tell("cannot come back: " + error);
            continue;
          }
          g.unlock();
          Tell("back at " + path);
          continue;
        }
        listenFd = listener ? listener->fd() : -1;
        due = comeBackAt;
      }
      if (listenFd < 0) {
        wake.Wait(PollTimeout(due));
        continue;
      }
      pollfd fds[2] = {{wake.fd(), POLLIN, 0}, {listenFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        continue;
      }
      if (fds[0].revents != 0) {
        wake.Drain();
        continue;
      }
      if (fds[1].revents != 0) {
        const int conn = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) {
          Serve(conn);
          ::close(conn);
        }
      }
    }
  }

  // One connection, until the peer closes it, the scanner restarts or drops
  // it, or the simulator stops.
  void Serve(int conn) {
    {
      std::lock_guard g(lock);
      ++connections;
    }
    Tell("connected");
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      int listenFd = -1;
      {
        std::lock_guard g(lock);
        if (stopping) {
          break;
        }
        listenFd = listener ? listener->fd() : -1;
      }
      pollfd fds[3] = {{wake.fd(), POLLIN, 0}, {conn, POLLIN, 0}, {listenFd, POLLIN, 0}};
      if (::poll(fds, listenFd >= 0 ? 3 : 2, -1) < 0) {
        continue;
      }
      if (fds[0].revents != 0) {
        wake.Drain();
        continue;
      }
      if (fds[1].revents != 0) {
        const ssize_t n = ::recv(conn, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n <= 0) {
          break; // before looking at the backlog: whoever waits there may be our peer, back again
        }
        const std::string_view command(buffer.data(), std::min<std::size_t>(n, buffer.size()));
        if (!Answer(conn, command)) {
          break;
        }
      } else if (listenFd >= 0 && fds[2].revents != 0) {
        // One connection at a time: a second client is turned away at once
        // instead of waiting unseen in the backlog.
        const int other = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (other >= 0) {
          ::close(other);
        }
      }
    }
    {
      std::lock_guard g(lock);
      device.ConnectionClosed();
    }
    Tell("connection closed");
  }

  // False when the connection is to end.
  bool Answer(int conn, std::string_view command) {
    Reply reply;
    {
      std::lock_guard g(lock);
      reply = device.Handle(command);
      log.Write(device.Commands().size(), command);
      if (reply.restart) {
        // Gone before the answer leaves, so whoever read DD's response can
        // never reach the old socket again.
        Disappear();
        if (options.restart == RestartPolicy::kAfterDelay) {
          comeBackAt = Clock::now() + options.restartDelay;
        }
      }
    }
    Tell(reply.event);
    bool ok = true;
    for (std::size_t i = 0; i < reply.packets.size() && ok; ++i) {
      if (i == reply.delayBefore && reply.delay.count() > 0) {
        Pause(reply.delay);
      }
      ok = ::send(conn, reply.packets[i].data(), reply.packets[i].size(), MSG_NOSIGNAL) >= 0;
    }
    {
      std::lock_guard g(lock);
      ++handled;
      changed.notify_all();
    }
    if (reply.restart) {
      Tell(options.restart == RestartPolicy::kAfterDelay
               ? "restarting, back in " + std::to_string(options.restartDelay.count()) + " ms"
               : "restarting, not coming back by itself");
    }
    if (ok && reply.close && !reply.restart && !reply.stall) {
      AwaitNextCommand(conn);
    }
    return ok && !reply.close && !reply.restart;
  }

  // A scanner that drops off after its answer is gone when the tool's next
  // command comes: that command is swallowed, and the tool's wait for its
  // acknowledge sees the end of the connection, every time.
  void AwaitNextCommand(int conn) {
    pollfd fds[2] = {{wake.fd(), POLLIN, 0}, {conn, POLLIN, 0}};
    const auto until = Clock::now() + kDropWithoutCommand;
    while (!IsStopping() && Clock::now() < until) {
      if (::poll(fds, 2, PollTimeout(until)) > 0 && fds[1].revents != 0) {
        char swallowed[512];
        (void)::recv(conn, swallowed, sizeof swallowed, MSG_DONTWAIT | MSG_TRUNC);
        return;
      }
      if (fds[0].revents != 0) {
        wake.Drain();
      }
    }
  }
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() {
  Stop();
}

bool Simulator::Start(std::string* error) {
  Impl& s = *impl_;
  std::lock_guard g(s.lock);
  if (s.started) {
    if (error) {
      *error = "already started";
    }
    return false;
  }
  const auto dir = platform::RuntimeSubdir(s.options.dummy ? "pipe" : "devices");
  if (!dir) {
    if (error) {
      *error = "cannot make the runtime folder";
    }
    return false;
  }
  s.path = *dir + "/" +
           (s.options.dummy ? std::string("DammyBrantelDevice")
                            : "usb#vid_" + s.options.vendorId + "&pid_3005#" + s.options.socketSuffix);
  if (!s.wake.Open(error)) {
    return false;
  }
  if (!s.log.Open(s.options.logPath, error)) {
    return false;
  }
  if (!s.Appear(error)) {
    s.log.Close();
    return false;
  }
  s.started = true;
  s.stopping = false;
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

void Simulator::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard g(s.lock);
    if (!s.started) {
      return;
    }
    s.stopping = true;
  }
  s.wake.Signal();
  if (s.thread.joinable()) {
    s.thread.join();
  }
  std::lock_guard g(s.lock);
  s.Disappear();
  s.comeBackAt.reset();
  s.log.Close();
  s.started = false;
}

bool Simulator::ComeBackNow() {
  Impl& s = *impl_;
  {
    std::lock_guard g(s.lock);
    if (!s.started || s.stopping || s.listener) {
      return false;
    }
    std::string error;
    if (!s.Appear(&error)) {
      return false;
    }
  }
  s.wake.Signal();
  return true;
}

std::string Simulator::SocketPath() const {
  std::lock_guard g(impl_->lock);
  return impl_->path;
}

bool Simulator::Present() const {
  std::lock_guard g(impl_->lock);
  return impl_->listener.has_value();
}

DeviceState Simulator::State() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.State();
}

std::vector<std::uint8_t> Simulator::Flash(int firmware) const {
  std::lock_guard g(impl_->lock);
  if (firmware != 1 && firmware != 2) {
    return {};
  }
  return impl_->device.FlashOf(firmware).Bytes();
}

std::vector<std::string> Simulator::Commands() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.Commands();
}

std::size_t Simulator::CommandCount() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.Commands().size();
}

int Simulator::FdLinesAccepted() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.FdLinesAccepted();
}

int Simulator::Restarts() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.Restarts();
}

int Simulator::Connections() const {
  std::lock_guard g(impl_->lock);
  return impl_->connections;
}

bool Simulator::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock g(impl_->lock);
  return impl_->changed.wait_for(g, timeout, [&] { return impl_->handled >= n; });
}

bool Simulator::WaitForPresent(bool present, std::chrono::milliseconds timeout) const {
  std::unique_lock g(impl_->lock);
  return impl_->changed.wait_for(g, timeout, [&] { return impl_->listener.has_value() == present; });
}

} // namespace sim
