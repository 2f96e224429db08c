#pragma once

#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// In-process stand-ins for devices and helpers around the transport.
namespace tq::test {

// The runtime folder's devices folder (made when missing), canonical.
std::string DevicesDir();
// The runtime folder's pipe folder (made when missing), canonical.
std::string PipeDir();
// A still-image socket name of the scanner maker: "usb#vid_<vid>&pid_<pid>#<where>".
std::string StillImageName(std::string_view pid, std::string_view where);

// A listening SOCK_SEQPACKET socket that stands for one device interface, and
// the one connection it accepted.
class DevicePeer {
public:
  explicit DevicePeer(std::string path, int type = 0 /* SOCK_SEQPACKET */);
  ~DevicePeer();
  DevicePeer(const DevicePeer&) = delete;
  DevicePeer& operator=(const DevicePeer&) = delete;

  const std::string& path() const { return path_; }

  // Accepts a pending connection (waits up to a second of real time for it).
  bool Accept();
  // How many connections wait to be accepted, without taking them.
  bool HasPendingConnection() const;
  void Send(std::string_view packet);
  // One packet from the accepted connection, or nothing within the wait.
  std::optional<std::string> Receive(int waitMs = 1000);
  // Whether a packet is waiting now.
  bool HasPacket() const;
  // Closes the accepted connection.
  void Hangup();
  // Stops listening but leaves the socket file behind (a stale socket).
  void StopListening();

private:
  std::string path_;
  int listen_ = -1;
  int conn_ = -1;
};

// Makes an error log beside a module of the test and reads its lines back
// without their time stamps.
class LogCapture {
public:
  explicit LogCapture(const std::string& folder, platform::HMODULE module = 0x7A11);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  platform::HMODULE module() const { return module_; }
  std::vector<std::string> Lines() const;

private:
  std::string folder_;
  platform::HMODULE module_;
};

// The transport's line for an operation: name padded to 32, status, last error.
std::string TransportLine(const char* operation, std::uint32_t status, std::uint32_t lastError);

} // namespace tq::test
