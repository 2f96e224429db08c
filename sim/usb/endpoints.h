#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The bus side of a bulk endpoint pair, as the wire sees it: messages travel
// as packets of at most the endpoint's size, and a message ends with a short
// packet (a zero-length one when it fills its last packet). No library here,
// so the packet rules can be tested on their own.
namespace sim::usb {

// A host transfer in progress on the IN endpoint: the bytes it has taken so
// far and, once it is complete, its status (0, -EPIPE or -EOVERFLOW).
struct InTransfer {
  std::size_t capacity = 0;
  std::vector<std::uint8_t> data;
  int status = 0;
};

// What the device has to send: packets in order, and halts where it stalls.
class InEndpoint {
public:
  explicit InEndpoint(std::size_t maxPacket) : maxPacket_(maxPacket) {}

  // Queues one message; an empty one is a single zero-length packet.
  void Send(std::string_view message);
  // The endpoint halts when the host reaches this point.
  void Stall();
  // The host's clear-halt; what was queued stays.
  void ClearHalt() { halted_ = false; }
  // The device was reset or lost its power.
  void Reset();

  // Moves packets into the transfer. True when the transfer is complete (a
  // short packet, a full buffer, a halt or a packet that overflows it).
  bool Fill(InTransfer& transfer);

  bool halted() const { return halted_; }
  // Packets (and halts) not yet taken by the host.
  std::size_t pending() const { return queue_.size(); }

private:
  struct Item {
    std::string packet;
    bool stall = false;
  };
  std::size_t maxPacket_;
  std::deque<Item> queue_;
  bool halted_ = false;
};

// Reassembles the host's OUT packets into messages.
class OutEndpoint {
public:
  explicit OutEndpoint(std::size_t maxPacket) : maxPacket_(maxPacket) {}

  // One host transfer; with zeroPacket the host ends a transfer that fills its
  // last packet with a zero-length packet. Returns the messages it completed.
  std::vector<std::string> Receive(std::string_view transfer, bool zeroPacket);
  void Reset() { partial_.clear(); }
  // Bytes of a message still waiting for its short packet.
  std::size_t partial() const { return partial_.size(); }

private:
  std::size_t maxPacket_;
  std::string partial_;
};

} // namespace sim::usb
