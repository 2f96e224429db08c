/*
 * Plays the scanner's side of the exchange with canned answers. Start opens the wake-up and
 * listening descriptors and runs Serve on its own thread; that one poll loop accepts connections,
 * answers each packet through Respond and notes the time and number of PD and DD. DownloadSpan and
 * DownloadCommands read those atomics from the caller's thread, so they describe a download only
 * once its DD has been answered. Stop wakes the loop, joins the thread and closes the listener.
 */
#include "bench/support/instant_peer.h"

#include "platform/runtime_dir.h"
#include "sim/socket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq::bench {

namespace {

constexpr int kMaxConnections = 8;
constexpr char kAck[2] = {0x06, '0'};

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Copies text into out at n; returns the new length.
std::size_t Put(char* out, std::size_t n, const std::string& text) {
  std::memcpy(out + n, text.data(), text.size());
  return n + text.size();
}

bool Is(const char* command, std::size_t length, const char* name) {
  const std::size_t n = std::strlen(name);
  return length == n && std::memcmp(command, name, n) == 0;
}

} // namespace

InstantPeer::InstantPeer(Versions before, Versions afterDd)
    : before_(std::move(before)), after_(std::move(afterDd)) {}

InstantPeer::~InstantPeer() {
  Stop();
}

bool InstantPeer::Start() {
  const auto devices = platform::RuntimeSubdir("devices");
  if (!devices || thread_.joinable()) {
    return false;
  }
  path_ = *devices + "/usb#vid_" TQ_USB_VENDOR_ID "&pid_3005#bench";
  if (!wake_.Open(nullptr) || !listener_.Open(path_, nullptr)) {
    Stop();
    return false;
  }
  // Started last, so that Serve finds both descriptors open. Until Stop joins it, a second Start
  // returns false.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void InstantPeer::Stop() {
  if (thread_.joinable()) {
    wake_.Signal();
    thread_.join();
  }
  // Closed only after the join, since Serve polls this descriptor until it returns.
  listener_.Close();
}

std::chrono::nanoseconds InstantPeer::DownloadSpan() const {
  return std::chrono::nanoseconds(ddAt_.load() - pdAt_.load());
}

std::uint64_t InstantPeer::DownloadCommands() const {
  // Counts both ends: PD as number 5 and DD as number 104 give 100.
  return ddCommand_.load() - pdCommand_.load() + 1;
}

// The reply is the command's first two bytes, "00", a comma and any data: FV1 with version V12 and
// sum A0B1 gives FV00,V12,A0B1. Commands without a branch below, such as FD, get no data.
std::size_t InstantPeer::Respond(const char* command, std::size_t length, char* out) {
  std::size_t n = 0;
  out[n++] = length > 0 ? command[0] : ' ';
  out[n++] = length > 1 ? command[1] : ' ';
  out[n++] = '0';
  out[n++] = '0';
  out[n++] = ',';
  const Versions& v = downloaded_ ? after_ : before_;
  if (Is(command, length, "ID")) {
    n = Put(out, n, "RV-38T/LM INSTANT PEER      00000001");
  } else if (Is(command, length, "MN")) {
    n = Put(out, n, "RV-38T/LM");
  } else if (Is(command, length, "SN")) {
    n = Put(out, n, "BENCH0001");
  } else if (Is(command, length, "HV")) {
    n = Put(out, n, "A01");
  } else if (Is(command, length, "DI")) {
    out[n++] = '0';
  } else if (Is(command, length, "FV0")) {
    n = Put(out, n, v.fw1Version);
    out[n++] = ',';
    n = Put(out, n, v.fw1Sum);
  } else if (Is(command, length, "FV1")) {
    n = Put(out, n, v.fw2Version);
    out[n++] = ',';
    n = Put(out, n, v.fw2Sum);
  }
  return n;
}

// Serves every connection at once: the transport probes the socket before it
// opens its own connection.
void InstantPeer::Serve() {
  int connections[kMaxConnections];
  int count = 0;
  char packet[64 * 1024];
  char response[128];
  pollfd fds[2 + kMaxConnections];
  for (;;) {
    fds[0] = {wake_.fd(), POLLIN, 0};
    fds[1] = {listener_.fd(), POLLIN, 0};
    // Connection i sits at fds[2 + i]; the entries are rebuilt each round because slots move when
    // a connection closes.
    for (int i = 0; i < count; ++i) {
      fds[2 + i] = {connections[i], POLLIN, 0};
    }
    if (::poll(fds, static_cast<nfds_t>(2 + count), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (fds[0].revents != 0) {
      break;
    }
    // Backwards, so that a closed connection's slot takes one already served.
    for (int i = 2 + count - 1; i >= 2; --i) {
      if (fds[i].revents == 0) {
        continue;
      }
      const int fd = fds[i].fd;
      const ssize_t n = ::recv(fd, packet, sizeof packet, 0);
      if (n <= 0) {
        ::close(fd);
        // With three connections, closing slot 1 moves slot 2 into it; slot 2 was already looked
        // at this round, and fds stays as polled.
        connections[i - 2] = connections[--count];
        continue;
      }
      const auto length = static_cast<std::size_t>(n);
      const std::uint64_t number = ++commands_;
      const bool pd = length == 3 && packet[0] == 'P' && packet[1] == 'D';
      const bool dd = length == 2 && packet[0] == 'D' && packet[1] == 'D';
      if (pd) {
        // Both times are taken before their hooks run, so DownloadSpan includes the PD hook but
        // not the DD hook.
        pdAt_ = Now();
        pdCommand_ = number;
        if (onPd_ != nullptr) {
          onPd_();
        }
      }
      // Noted before answering, so that whoever waits for the answer sees it.
      if (dd) {
        ddAt_ = Now();
        ddCommand_ = number;
        if (onDd_ != nullptr) {
          onDd_();
        }
      }
      const std::size_t r = Respond(packet, length, response);
      if (dd) {
        // From the next command on, FV0 and FV1 answer from after_.
        downloaded_ = true;
      }
      ::send(fd, kAck, sizeof kAck, MSG_NOSIGNAL);
      ::send(fd, response, r, MSG_NOSIGNAL);
    }
    // Accepting comes after the loop above, whose start relies on count matching the polled
    // entries; a new connection is first polled in the next round.
    if ((fds[1].revents & POLLIN) != 0) {
      const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && count < kMaxConnections) {
        connections[count++] = fd;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    ::close(connections[i]);
  }
}

} // namespace tq::bench
