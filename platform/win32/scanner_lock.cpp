#include "platform/scanner_lock.h"

#include "platform/last_error.h"
#include "platform/name_hash.h"
#include "platform/win32/environment.h"
#include "platform/win32/utf16.h"

#include <algorithm>
#include <cctype>
#include <windows.h>

namespace platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// "Global\" puts the mutex where every session and user meets it.
std::string ObjectName(std::string_view key) {
  std::string name = "Global\\";
  if (const auto tag = EnvironmentValue("TQ_LOCK_DIR")) {
    name += "tq-";
    const std::uint64_t hash = NameHash(*tag);
    for (int shift = 60; shift >= 0; shift -= 4) {
      name.push_back(kHex[(hash >> shift) & 0x0F]);
    }
    name.push_back('-');
  }
  return name + ScannerLockName(key);
}

} // namespace

std::string ScannerLockFolder() {
  return EnvironmentValue("TQ_LOCK_DIR").value_or("Global");
}

std::string ScannerPlaceKey(std::string_view devicePath) {
  // Interface paths are the same in any letter case.
  std::string key(devicePath);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

ScannerLock ScannerLock::Take(std::string_view key) noexcept {
  ScannerLock lock;
  try {
    // Not owned: the session's threads come and go, the mutex's existence is
    // the lock. Its default security keeps other users to opening it, which
    // is refused: held as well.
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, Utf8ToUtf16(ObjectName(key)).c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr) {
      lock.state_ = error == ERROR_ACCESS_DENIED ? LockState::Busy : LockState::Unavailable;
      lock.error_ = error;
      return lock;
    }
    if (error == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(mutex);
      lock.state_ = LockState::Busy;
      lock.error_ = ERROR_LOCK_VIOLATION;
      ::SetLastError(ERROR_LOCK_VIOLATION);
      return lock;
    }
    lock.handle_ = reinterpret_cast<std::intptr_t>(mutex);
    lock.state_ = LockState::Held;
    lock.error_ = ERROR_SUCCESS;
    ::SetLastError(ERROR_SUCCESS);
    return lock;
  } catch (...) {
    lock.state_ = LockState::Unavailable;
    lock.error_ = ERROR_NOT_ENOUGH_MEMORY;
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return lock;
  }
}

bool ScannerLock::HeldElsewhere(std::string_view key) noexcept {
  try {
    const HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, Utf8ToUtf16(ObjectName(key)).c_str());
    if (mutex != nullptr) {
      ::CloseHandle(mutex);
      return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  } catch (...) {
    return false;
  }
}

void ScannerLock::Release() noexcept {
  if (handle_ != kNoHandle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
  }
  path_.clear();
  state_ = LockState::Unavailable;
}

} // namespace platform
