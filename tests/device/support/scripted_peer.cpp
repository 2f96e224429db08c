/*
 * Plays a device on a local socket from a thread of its own. Start binds the socket and launches
 * Serve, which waits in poll for the wake pipe, new connections and commands. For a command it
 * asks the responder, records the command under the lock and sends the packets of the answer. Stop
 * signals the pipe and joins the thread before it closes the listener, which the thread polls.
 */
#include "tests/device/support/scripted_peer.h"

#include "platform/runtime_dir.h"
#include "sim/socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq::test {

ScriptedPeer::ScriptedPeer(Responder responder, std::string suffix)
    : responder_(std::move(responder)), suffix_(std::move(suffix)) {}

ScriptedPeer::~ScriptedPeer() {
  Stop();
}

ScriptedPeer::Responder ScriptedPeer::Script(std::vector<Packets> turns) {
  // Shared, since copies of a std::function copy its captures and must still move through one
  // script.
  auto remaining = std::make_shared<std::vector<Packets>>(std::move(turns));
  auto next = std::make_shared<std::size_t>(0);
  return [remaining, next](const std::string&) -> Packets {
    if (*next >= remaining->size()) {
      return {};
    }
    return (*remaining)[(*next)++];
  };
}

ScriptedPeer::Responder ScriptedPeer::Silent() {
  return [](const std::string&) { return Packets{}; };
}

bool ScriptedPeer::Start() {
  const auto devices = platform::RuntimeSubdir("devices");
  if (!devices || thread_.joinable()) {
    return false;
  }
  path_ = *devices + "/usb#vid_" TQ_USB_VENDOR_ID "&pid_3005#" + suffix_;
  if (!wake_.Open(nullptr) || !listener_.Open(path_, nullptr)) {
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void ScriptedPeer::Stop() {
  if (thread_.joinable()) {
    wake_.Signal();
    thread_.join();
  }
  listener_.Close();
}

std::vector<std::string> ScriptedPeer::Commands() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commands_;
}

std::size_t ScriptedPeer::CommandCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return commands_.size();
}

// Serves every connection at once: the transport may probe the socket before
// it opens its own connection.
void ScriptedPeer::Serve() {
  std::vector<int> connections;
  std::vector<char> packet(64 * 1024);
  for (;;) {
    // Rebuilt every round: index 0 is the wake pipe, 1 the listener, and connections follow from
    // 2. One accepted below is polled from the next round on.
    std::vector<pollfd> fds{{wake_.fd(), POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
    for (int fd : connections) {
      fds.push_back({fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (fds[0].revents != 0) {
      break;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        connections.push_back(fd);
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      const int fd = fds[i].fd;
      const ssize_t n = ::recv(fd, packet.data(), packet.size(), 0);
      if (n <= 0) {
        ::close(fd);
        // Found by value, because i counts in fds and earlier removals shift the positions in
        // connections.
        connections.erase(std::find(connections.begin(), connections.end(), fd));
        continue;
      }
      const std::string command(packet.data(), static_cast<std::size_t>(n));
      Packets answer = responder_(command);
      {
        // Recorded before the answer goes out, so a test that has received the answer finds the
        // command in Commands().
        std::lock_guard<std::mutex> guard(lock_);
        commands_.push_back(command);
      }
      for (const std::string& p : answer) {
        ::send(fd, p.data(), p.size(), MSG_NOSIGNAL);
      }
    }
  }
  for (int fd : connections) {
    ::close(fd);
  }
}

std::string AckPacket() {
  // The byte stands in its own literal, as \x060 would be read as one longer escape.
  return std::string("\x06", 1) + "0";
}

std::string NakPacket(char kind) {
  return std::string("\x15", 1) + kind;
}

std::string ResponsePacket(const std::string& command, const std::string& result, const std::string& data) {
  // FV0 with result 00 and data A01 gives "FV00 A01": two bytes of echo, two of result, a space,
  // then the data.
  return command.substr(0, 2) + result + " " + data;
}

} // namespace tq::test
