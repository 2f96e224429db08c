#pragma once

#include "sim/socket.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq::test {

// The packets a peer sends back after one command, in order (none: silence).
using Packets = std::vector<std::string>;

// A device in the test's own runtime folder that answers with whatever the
// test scripts: a listening SOCK_SEQPACKET socket named like the scanner's
// still-image interface ($TQ_RUNTIME_DIR/devices/usb#vid_<VID>&pid_3005#<suffix>),
// served on its own thread. Unlike the simulated scanner it gives the answers
// that no healthy scanner gives.
class ScriptedPeer {
public:
  // Decides the answer to each command received.
  using Responder = std::function<Packets(const std::string& command)>;

  explicit ScriptedPeer(Responder responder, std::string suffix = "peer");
  ~ScriptedPeer(); // Stop()
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // Answers the commands in order, one turn each; silent after the last turn.
  static Responder Script(std::vector<Packets> turns);
  // Never answers.
  static Responder Silent();

  // Binds the socket in the current runtime folder and starts serving.
  bool Start();
  // Closes every connection, removes the socket and joins the thread.
  void Stop();

  const std::string& path() const { return path_; }
  // Every command received so far, as received.
  std::vector<std::string> Commands() const;
  std::size_t CommandCount() const;

private:
  void Serve();

  Responder responder_;
  std::string suffix_;
  std::string path_;
  sim::Listener listener_; // removes its path when closed
  sim::WakePipe wake_;     // ends the serving thread
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::string> commands_;
};

// Frames as the scanner builds them.
std::string AckPacket();          // 0x06 and one byte
std::string NakPacket(char kind); // 0x15 and the kind
std::string ResponsePacket(const std::string& command, const std::string& result = "00",
                           const std::string& data = ""); // echo, result, one byte, data

} // namespace tq::test
