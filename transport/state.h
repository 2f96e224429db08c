#pragma once

#include "platform/context_slot.h"
#include "platform/last_error.h"
#include "platform/scanner_lock.h"
#include "platform/types.h"
#include "transport/record.h"
#include "transport/vendor_id.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace recording {
class Recorder;
}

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
  // Another copy of the tool holds the scanner's lock: it is being updated.
  bool beingUpdated() const { return error == platform::ERROR_LOCK_VIOLATION; }
};

// The transport's share of a context: its log module (off until start-up
// hands one over), the vendor id of the product patterns (the build's until
// start-up sets the one in effect), the table of open handles, 16 slots filled
// lowest first, what kept the last open from a device, and the scanner locks
// held, by key (transport/scanner_claim.h), and the session's recording.
struct TransportState {
  std::atomic<platform::HMODULE> logModule{platform::kNoModule};
  std::atomic<std::uint16_t> vendorId{kBuildVendorId};
  std::array<TqCommIoRecord*, kHandleSlots> slots{};
  std::size_t count = 0;
  OpenProblem lastOpenProblem;
  std::mutex claimsMutex;
  std::map<std::string, std::weak_ptr<const platform::ScannerLock>, std::less<>> claims;
  // The session's recording, when the program keeps one.
  std::atomic<recording::Recorder*> recorder{nullptr};
};

platform::ContextSlot<TransportState>& TransportSlot() noexcept;

} // namespace tqcommio
