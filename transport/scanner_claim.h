#pragma once

#include "platform/scanner_lock.h"

#include <memory>
#include <string>
#include <string_view>

// The scanner locks of this process (platform/scanner_lock.h), one per key,
// shared by whoever needs a key held: an open connection holds its port's
// lock, a session holds its port's and its serial number's across the
// restarts. A key this process holds is never taken twice, so a reconnect at
// the same port finds its lock its own.
namespace tqcommio {

using SharedScannerLock = std::shared_ptr<const platform::ScannerLock>;

struct ScannerClaim {
  platform::LockState state = platform::LockState::Unavailable;
  SharedScannerLock lock; // while held
};

// Shares this process's lock of the key or takes it.
ScannerClaim ClaimScanner(const std::string& key) noexcept;
// Whether another copy holds the key now; asked without taking it.
bool ScannerClaimedElsewhere(const std::string& key);

// The keys: a scanner's place (its bus and port), and its serial number
// (blanks at its end ignored).
std::string PortKey(std::string_view devicePath);
std::string SerialKey(std::string_view serial);

// What a session holds from its first open to its end (the restart waits
// included).
class SessionClaim {
public:
  // Shares the port lock of the scanner just opened at devicePath.
  platform::LockState HoldPort(std::string_view devicePath);
  // Takes the serial number's lock, after the first inquiry and before any write.
  platform::LockState HoldSerial(std::string_view serial);
  void Release() noexcept {
    port_.reset();
    serial_.reset();
  }

private:
  SharedScannerLock port_;
  SharedScannerLock serial_;
};

} // namespace tqcommio
