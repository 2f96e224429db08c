/*
 * Wraps one sequenced-packet socket, where a send or receive carries a whole packet. The
 * descriptor is the sole state: Connect replaces it, Close resets it to -1, and the other calls
 * treat -1 as a lost connection.
 */
#include "tests/sim/support/client.h"

#include "sim/socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tq::test {

SeqPacketClient::~SeqPacketClient() {
  Close();
}

bool SeqPacketClient::Connect(const std::string& path) {
  // Drops any earlier connection, so a client can be reused without leaking its descriptor.
  Close();
  fd_ = sim::ConnectSeqPacket(path);
  return fd_ >= 0;
}

void SeqPacketClient::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool SeqPacketClient::Send(const std::string& packet) {
  // MSG_NOSIGNAL turns a vanished peer into a false result; otherwise SIGPIPE would end the test
  // program.
  return fd_ >= 0 &&
         ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
}

std::optional<std::string> SeqPacketClient::Receive(std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    return std::nullopt;
  }
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
    return std::nullopt;
  }
  std::string buffer(4096, '\0');
  const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
  if (n <= 0) {
    return std::nullopt;
  }
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

bool SeqPacketClient::PeerClosed(std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew after each skipped packet, so a peer that keeps sending cannot stretch the
    // time-out.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      return false;
    }
    char buffer[4096];
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) {
      return true; // end of stream, or reset while still queued
    }
  }
}

std::vector<std::string> SeqPacketClient::Exchange(const std::string& command) {
  std::vector<std::string> packets;
  if (!Send(command)) {
    return packets;
  }
  // After a refusal, which is a single packet, the second Receive runs into its time-out and the
  // result has one entry.
  for (int i = 0; i < 2; ++i) {
    auto p = Receive();
    if (!p) {
      break;
    }
    packets.push_back(*p);
  }
  return packets;
}

std::string ResponseData(const std::string& response) {
  return response.size() > 5 ? response.substr(5) : response;
}

} // namespace tq::test
