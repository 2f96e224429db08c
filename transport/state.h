#pragma once

#include "platform/context_slot.h"
#include "platform/last_error.h"
#include "platform/types.h"
#include "transport/record.h"
#include "transport/vendor_id.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tqcommio {

inline constexpr std::size_t kHandleSlots = 16;

// Why the last open attempt could not open a device that was there: the
// device's path and the system's error (access denied, or its interface held
// by another program or driver). Empty when nothing of the kind happened.
struct OpenProblem {
  std::string path;
  platform::DWORD error = 0;

  bool empty() const { return path.empty(); }
  // The user may not open the device (its node's permissions).
  bool accessDenied() const { return error == platform::ERROR_ACCESS_DENIED; }
  // Another program or a driver has the device: a claimed interface on
  // Linux, a device opened elsewhere on Windows.
  bool heldElsewhere() const {
    return error == platform::ERROR_SHARING_VIOLATION || error == platform::ERROR_BUSY;
  }
};

// The transport's share of a context: its log module (off until start-up
// hands one over), the vendor id of the product patterns (the build's until
// start-up sets the one in effect), the table of open handles, 16 slots filled
// lowest first, and what kept the last open from a device.
struct TransportState {
  std::atomic<platform::HMODULE> logModule{platform::kNoModule};
  std::atomic<std::uint16_t> vendorId{kBuildVendorId};
  std::array<TqCommIoRecord*, kHandleSlots> slots{};
  std::size_t count = 0;
  OpenProblem lastOpenProblem;
};

platform::ContextSlot<TransportState>& TransportSlot() noexcept;

} // namespace tqcommio
