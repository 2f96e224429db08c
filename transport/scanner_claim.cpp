/*
 * Hands out the locks that keep other copies of the program off a scanner, under a key for its
 * port or its serial number. The context's map holds weak references, so a lock object lasts only
 * while a connection or session owns it. SessionClaim goes through ClaimScanner too and so shares
 * a lock this process already has.
 */
#include "transport/scanner_claim.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "transport/state.h"

#include <mutex>

namespace tqcommio {

namespace {

constexpr platform::DWORD kRetryPeriodMs = 1000;
constexpr platform::DWORD kRetryPauseMs = 20;

ScannerClaim Claim(const std::string& key) {
  TransportState& state = TransportSlot().Current();
  // The dialog's and the worker's threads both open the scanner.
  const std::lock_guard<std::mutex> guard(state.claimsMutex);
  if (auto found = state.claims.find(key); found != state.claims.end()) {
    if (SharedScannerLock held = found->second.lock()) {
      return {platform::LockState::Held, std::move(held)};
    }
    // Its last owner is gone, so the entry is dropped and the lock taken anew.
    state.claims.erase(found);
  }
  auto lock = std::make_shared<platform::ScannerLock>(platform::ScannerLock::Take(key));
  const platform::LockState taken = lock->state();
  if (taken != platform::LockState::Held) {
    // Read before the object goes and set again after, as its destruction could otherwise
    // overwrite the error the caller looks up.
    const platform::DWORD error = lock->error();
    lock.reset();
    platform::SetLastError(error);
    return {taken, nullptr};
  }
  state.claims[key] = lock;
  return {taken, std::move(lock)};
}

} // namespace

ScannerClaim ClaimScanner(const std::string& key) noexcept {
  try {
    return Claim(key);
  } catch (...) {
    // Nothing is locked then, as without a lock folder.
    platform::SetLastError(platform::ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
}

bool ScannerClaimedElsewhere(const std::string& key) {
  TransportState& state = TransportSlot().Current();
  {
    const std::lock_guard<std::mutex> guard(state.claimsMutex);
    if (auto found = state.claims.find(key); found != state.claims.end() && !found->second.expired()) {
      return false;
    }
  }
  return platform::ScannerLock::HeldElsewhere(key);
}

std::string PortKey(std::string_view devicePath) {
  return "port." + platform::ScannerPlaceKey(devicePath);
}

std::string SerialKey(std::string_view serial) {
  // "AB12  " gives "serial.AB12"; blanks inside the number stay.
  while (!serial.empty() && serial.back() == ' ') {
    serial.remove_suffix(1);
  }
  return "serial." + std::string(serial);
}

platform::LockState SessionClaim::HoldPort(std::string_view devicePath) {
  ScannerClaim claim = ClaimScanner(PortKey(devicePath));
  // A failed claim leaves null here, and a port lock held before is let go.
  port_ = std::move(claim.lock);
  return claim.state;
}

platform::LockState SessionClaim::HoldSerial(std::string_view serial) {
  const std::string key = SerialKey(serial);
  ScannerClaim claim = ClaimScanner(key);
  // A copy that only looks (--history) has it for a moment: tried for a
  // second, as an open is.
  const platform::DWORD start = platform::GetTickCount();
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x64 is 0x164, 356
  // ms. Any state but Busy ends the wait at once.
  while (claim.state == platform::LockState::Busy && platform::GetTickCount() - start < kRetryPeriodMs) {
    platform::Sleep(kRetryPauseMs);
    claim = ClaimScanner(key);
  }
  serial_ = std::move(claim.lock);
  return claim.state;
}

} // namespace tqcommio
