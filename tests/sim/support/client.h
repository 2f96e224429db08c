#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// The smallest possible peer of the simulated scanner: one packet per call.
class SeqPacketClient {
public:
  SeqPacketClient() = default;
  ~SeqPacketClient();
  SeqPacketClient(const SeqPacketClient&) = delete;
  SeqPacketClient& operator=(const SeqPacketClient&) = delete;

  bool Connect(const std::string& path);
  void Close();
  bool connected() const { return fd_ >= 0; }

  bool Send(const std::string& packet);
  // The next packet; nothing when the peer closed, or on time-out.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether the peer closes the connection within the time-out; packets
  // still queued before the end are skipped.
  bool PeerClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Sends a command and takes two packets, acknowledge and response; packets
  // missing on time-out are left out.
  std::vector<std::string> Exchange(const std::string& command);

private:
  int fd_ = -1;
};

// The data of a response (from byte 5), or the whole text when shorter.
std::string ResponseData(const std::string& response);

} // namespace tq::test
