/*
 * Sends one command over a blocking Unix SOCK_SEQPACKET socket, where each recv takes one whole
 * packet, so an exchange is one send and two receives.
 */
#include "bench/support/raw_client.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq::bench {

RawClient::~RawClient() {
  Close();
}

bool RawClient::Connect(const std::string& path) {
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, because the copy also needs room for the
  // terminating null.
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

void RawClient::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool RawClient::Exchange(const void* command, std::size_t length) {
  // MSG_NOSIGNAL turns a closed peer into a false result instead of SIGPIPE.
  return ::send(fd_, command, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length) &&
         ::recv(fd_, buffer_, sizeof buffer_, 0) > 0 && ::recv(fd_, buffer_, sizeof buffer_, 0) > 0;
}

} // namespace tq::bench
