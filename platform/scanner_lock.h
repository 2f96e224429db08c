#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>

// A lock on one scanner that every copy of the tool honours, whatever its
// user and runtime folder. On Linux a key is the file
// <lock folder>/rv38-update.<encoded key>.lock, held by flock; on Windows a
// kernel mutex in the Global namespace, held by its existence. Nothing ever
// waits on one: a held key is busy.
namespace platform {

enum class LockState : std::uint8_t {
  Held,        // this lock has the key
  Busy,        // another copy has it, or what stands at its name is not ours to trust
  Unavailable, // the lock folder cannot be used: nothing is locked either way
};

class ScannerLock {
public:
  ScannerLock() = default;
  ~ScannerLock() { Release(); }
  ScannerLock(ScannerLock&& other) noexcept;
  ScannerLock& operator=(ScannerLock&& other) noexcept;
  ScannerLock(const ScannerLock&) = delete;
  ScannerLock& operator=(const ScannerLock&) = delete;

  // Takes the key without waiting. Busy: held by another open of the key (in
  // this process too), or (Linux) a symbolic link, a file that is not a
  // regular one, or one that belongs to another user than the caller and root
  // stands at its name; such a file is never taken over. The last-error
  // value says why a lock is busy or unavailable.
  static ScannerLock Take(std::string_view key) noexcept;
  // Whether someone holds the key now (as Take would find it busy), asked
  // without creating anything; an open of this process counts too.
  static bool HeldElsewhere(std::string_view key) noexcept;

  LockState state() const noexcept { return state_; }
  bool held() const noexcept { return state_ == LockState::Held; }
  // The system's error when busy or unavailable.
  DWORD error() const noexcept { return error_; }

  // Gives the key back (the lock file goes too). Safe to call twice.
  void Release() noexcept;

private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  std::string path_; // Linux: the lock file, removed at release
  LockState state_ = LockState::Unavailable;
  DWORD error_ = 0;
};

// The lock's name of a key: "rv38-update." and the key with every byte
// outside A-Z a-z 0-9 . _ - written as %XX (a long one shortened to a hash),
// so that no key, whatever a scanner or a path holds, leaves the folder.
std::string ScannerLockName(std::string_view key);

// Where the lock files lie: $TQ_LOCK_DIR when set (tests), else /run/lock.
// On Windows $TQ_LOCK_DIR, when set, only sets the names apart (parallel tests).
std::string ScannerLockFolder();

// What stays the same for a scanner while it restarts: "usb-<bus>-<ports>"
// for a USB path, "socket" and the socket file's real path for a user-space
// device (links to one socket from several runtime folders are one scanner,
// and it is bound at that path again after a restart), the path itself
// otherwise.
std::string ScannerPlaceKey(std::string_view devicePath);

} // namespace platform
