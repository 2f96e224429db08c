/*
 * Cuts the device's messages into packets for IN transfers and joins OUT transfers back into
 * messages. Send and Stall feed one queue that Fill drains, so a halt takes effect only after the
 * packets queued before it. Receive carries an unfinished message over to the next call in
 * partial_. There is no locking here, so threads that share an endpoint must bring their own.
 */
#include "sim/usb/endpoints.h"

#include <algorithm>
#include <cerrno>

namespace sim::usb {

void InEndpoint::Send(std::string_view message) {
  std::size_t at = 0;
  // With 64-byte packets, 130 bytes become 64, 64 and 2, while 128 become 64, 64 and an empty one.
  // maxPacket_ must be above zero for the loop to end.
  for (; message.size() - at >= maxPacket_; at += maxPacket_) {
    queue_.push_back({std::string(message.substr(at, maxPacket_)), false});
  }
  // The short packet that ends the message; empty when the last one was full.
  queue_.push_back({std::string(message.substr(at)), false});
}

void InEndpoint::Stall() {
  queue_.push_back({{}, true});
}

void InEndpoint::Reset() {
  queue_.clear();
  halted_ = false;
}

bool InEndpoint::Fill(InTransfer& transfer) {
  for (;;) {
    if (halted_) {
      transfer.status = -EPIPE;
      return true;
    }
    if (queue_.empty()) {
      // On false the transfer keeps the bytes it has, and a later call goes on filling it.
      return transfer.data.size() == transfer.capacity && transfer.capacity > 0;
    }
    Item& item = queue_.front();
    if (item.stall) {
      queue_.pop_front();
      halted_ = true;
      continue;
    }
    const std::size_t room = transfer.capacity - transfer.data.size();
    if (item.packet.size() > room) {
      // Babble: the packet is lost beyond what fits.
      transfer.data.insert(transfer.data.end(), item.packet.begin(), item.packet.begin() + room);
      transfer.status = -EOVERFLOW;
      queue_.pop_front();
      return true;
    }
    transfer.data.insert(transfer.data.end(), item.packet.begin(), item.packet.end());
    const bool shortPacket = item.packet.size() < maxPacket_;
    queue_.pop_front();
    if (shortPacket || transfer.data.size() == transfer.capacity) {
      return true;
    }
  }
}

std::vector<std::string> OutEndpoint::Receive(std::string_view transfer, bool zeroPacket) {
  std::vector<std::string> messages;
  std::size_t at = 0;
  while (at < transfer.size()) {
    const std::size_t n = std::min(maxPacket_, transfer.size() - at);
    partial_.append(transfer.substr(at, n));
    at += n;
    if (n < maxPacket_) {
      messages.push_back(std::move(partial_));
      partial_.clear();
    }
  }
  // A transfer of 128 bytes at packet size 64 without zeroPacket completes nothing. If 10 bytes
  // follow, they end one message of 138.
  const bool lastFull = !transfer.empty() && transfer.size() % maxPacket_ == 0;
  if ((transfer.empty() || (lastFull && zeroPacket))) {
    // A zero-length packet ends whatever was pending (an empty transfer is one).
    if (!partial_.empty() || transfer.empty()) {
      messages.push_back(std::move(partial_));
      partial_.clear();
    }
  }
  return messages;
}

} // namespace sim::usb
