#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Where the simulated scanner meets the tool: an address that takes one
// connection at a time and carries one message per transfer. A listening
// SOCK_SEQPACKET socket on Linux, a message-mode named pipe on Windows.
//
// The serving thread makes every call except Wake, and Appear while the
// scanner is away (the serving thread then only waits in Pause).
namespace sim {

class Link {
public:
  enum class Event {
    kWoken,     // Wake was called, or there was nothing to report yet
    kConnected, // a client is connected
    kMessage,   // a message came; it is at the start of the buffer
    kClosed,    // the client ended the connection, or it broke
    kTimedOut,
  };

  // The system's kind.
  static std::unique_ptr<Link> Make();
  virtual ~Link() = default;

  // The wake-up and the address "<folder>/<name>" of the runtime folder
  // ("devices" or "pipe"). False, with a message, when they cannot be made.
  virtual bool Prepare(const char* folder, const std::string& name, std::string* error) = 0;
  // The socket's path or the pipe's name; empty before Prepare.
  virtual std::string Address() const = 0;

  // Reachable for clients: false, with a message, when the address cannot
  // be taken (another scanner there, say).
  virtual bool Appear(std::string* error) = 0;
  // Unreachable for new clients; a connection carries on until it ends.
  virtual void Disappear() = 0;
  virtual bool Present() const = 0;

  // Waits for a client while present and not connected (-1: no limit).
  virtual Event AwaitClient(int timeoutMs) = 0;
  // Waits for the connection's next message (-1: no limit); a message longer
  // than the buffer is cut to it. Other clients are turned away meanwhile.
  virtual Event Receive(std::string& buffer, std::size_t* size, int timeoutMs) = 0;
  // One message; false when the connection is broken or a Wake interrupts.
  virtual bool Send(std::string_view message) = 0;
  // Ends the connection; what was sent can still be read by the client.
  virtual void EndConnection() = 0;

  // Waits for Wake or the time-out (-1: no limit).
  virtual void Pause(int timeoutMs) = 0;
  virtual void Wake() = 0;
};

} // namespace sim
