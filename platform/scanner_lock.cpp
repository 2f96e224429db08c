/*
 * Moves a lock between objects and builds the name a key is locked under. A moved-from lock keeps
 * no handle and reads Unavailable.
 */
#include "platform/scanner_lock.h"

#include "platform/name_hash.h"
#include "platform/named_mutex.h"

#include <utility>

namespace platform {

namespace {

// Room for the prefix and suffix below the 255 bytes of a file name.
constexpr std::size_t kMaxEncodedKey = 200;
constexpr char kHex[] = "0123456789ABCDEF";

} // namespace

ScannerLock::ScannerLock(ScannerLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)),
      state_(std::exchange(other.state_, LockState::Unavailable)), error_(other.error_) {}

ScannerLock& ScannerLock::operator=(ScannerLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
    state_ = std::exchange(other.state_, LockState::Unavailable);
    error_ = other.error_;
  }
  return *this;
}

std::string ScannerLockName(std::string_view key) {
  std::string encoded = EncodeMutexName(key);
  if (encoded.size() > kMaxEncodedKey) {
    // An encoded key has no "~" of its own (it would be %7E), so a hashed name cannot equal an
    // unhashed one.
    encoded = "~";
    const std::uint64_t hash = NameHash(key);
    // Highest four bits first, leading zeros kept: always 16 digits, so 17 characters with the
    // "~".
    for (int shift = 60; shift >= 0; shift -= 4) {
      encoded.push_back(kHex[(hash >> shift) & 0x0F]);
    }
  }
  return "rv38-update." + encoded + ".lock";
}

} // namespace platform
