/*
 * Plays the device's end of a transport connection over Unix sockets and reads back the error log.
 * A DevicePeer listens from its construction, so a client can connect before Accept is called;
 * Accept then puts the connection in conn_, which sending and receiving use. LogCapture maps a
 * module into a test folder and parses the log found there.
 */
#include "tests/transport/support/device_peer.h"

#include "platform/module.h"
#include "platform/runtime_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq::test {

std::string DevicesDir() {
  auto dir = platform::RuntimeSubdir("devices");
  EXPECT_TRUE(dir.has_value());
  return dir.value_or("");
}

std::string PipeDir() {
  auto dir = platform::RuntimeSubdir("pipe");
  EXPECT_TRUE(dir.has_value());
  return dir.value_or("");
}

std::string StillImageName(std::string_view pid, std::string_view where) {
  return "usb#vid_" TQ_USB_VENDOR_ID "&pid_" + std::string(pid) + "#" + std::string(where);
}

DevicePeer::DevicePeer(std::string path, int type) : path_(std::move(path)) {
  // SOCK_SEQPACKET keeps packet borders: one send arrives as one receive, never joined with the
  // next.
  listen_ = ::socket(AF_UNIX, (type == 0 ? SOCK_SEQPACKET : type) | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating zero, which the zeroed addr supplies after
  // strncpy.
  EXPECT_LT(path_.size(), sizeof addr.sun_path) << path_;
  std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path_;
  EXPECT_EQ(::listen(listen_, 4), 0);
}

DevicePeer::~DevicePeer() {
  Hangup();
  if (listen_ >= 0) {
    ::close(listen_);
  }
  ::unlink(path_.c_str());
}

bool DevicePeer::Accept() {
  pollfd p{listen_, POLLIN, 0};
  if (listen_ < 0 || ::poll(&p, 1, 1000) != 1) {
    return false;
  }
  // The old connection is closed only once a new one is waiting, so an Accept that times out
  // leaves it usable.
  Hangup();
  conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  return conn_ >= 0;
}

bool DevicePeer::HasPendingConnection() const {
  pollfd p{listen_, POLLIN, 0};
  return listen_ >= 0 && ::poll(&p, 1, 0) == 1;
}

void DevicePeer::Send(std::string_view packet) {
  ASSERT_GE(conn_, 0) << "no connection accepted";
  // MSG_NOSIGNAL makes a send to a closed connection fail this assertion instead of ending the
  // process with SIGPIPE.
  ASSERT_EQ(::send(conn_, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
}

std::optional<std::string> DevicePeer::Receive(int waitMs) {
  pollfd p{conn_, POLLIN, 0};
  if (conn_ < 0 || ::poll(&p, 1, waitMs) != 1) {
    return std::nullopt;
  }
  char buf[65536];
  const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
  // The end of the connection (0) and an error (-1) both look like a time-out to the caller.
  if (n <= 0) {
    return std::nullopt;
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

bool DevicePeer::HasPacket() const {
  pollfd p{conn_, POLLIN, 0};
  return conn_ >= 0 && ::poll(&p, 1, 0) == 1;
}

void DevicePeer::Hangup() {
  if (conn_ >= 0) {
    ::close(conn_);
    conn_ = -1;
  }
}

void DevicePeer::StopListening() {
  if (listen_ >= 0) {
    ::close(listen_);
    listen_ = -1;
  }
}

LogCapture::LogCapture(const std::string& folder, platform::HMODULE module)
    : folder_(folder), module_(module) {
  platform::MapModulePath(module_, folder_ + "/tool.exe");
}

LogCapture::~LogCapture() {
  platform::MapModulePath(module_, "");
}

std::vector<std::string> LogCapture::Lines() const {
  const std::string text = ReadFile(folder_ + "/tool.log");
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    // A last line without a line break still counts; pos then passes the end and stops the loop.
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(pos, end - pos);
    // "[#yyyy/mm/dd hh:mm:ss.mmm]"
    if (line.size() >= 26 && line.starts_with("[#")) {
      // The stamp is 2 characters of "[#", 10 of date, a space, 12 of time and "]", 26 in all.
      line.erase(0, 26);
    }
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

std::string TransportLine(const char* operation, std::uint32_t status, std::uint32_t lastError) {
  char line[128];
  std::snprintf(line, sizeof line, "%-32s:Status=0x%08x:GetLastError=0x%08x", operation, status, lastError);
  return line;
}

} // namespace tq::test
