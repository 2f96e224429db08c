#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>

// Named mutexes shared between processes of one user. A name is the file
// <runtime dir>/mutex/<encoded name>; creating it takes an exclusive flock on
// a fresh open of that file, so the name counts as taken while any other open
// file description (in this or another process) holds the lock.
namespace platform {

class NamedMutex {
public:
  NamedMutex() = default;
  ~NamedMutex() { Close(); }
  NamedMutex(NamedMutex&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Like CreateMutexA with initial ownership: on success the result is valid
  // and the last-error value is 0; a name held elsewhere gives a valid handle
  // with ERROR_ALREADY_EXISTS (the caller closes it, as on Windows); any other
  // failure gives an invalid handle with its error.
  static NamedMutex Create(std::string_view name) noexcept;

  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }

  // Releases the name (CloseHandle). Safe to call twice.
  void Close() noexcept;

  // Never released: the name stays taken until the process ends.
  void Leak() noexcept { fd_ = -1; }

private:
  explicit NamedMutex(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The file name that stands for a mutex name: every byte outside
// A-Z a-z 0-9 . _ - written as %XX (upper-case hex). An encoding longer than
// 255 bytes is cut to its first 238 bytes or fewer (never inside a %XX) and
// followed by '~' and 16 hex digits of a 64-bit FNV-1a hash of the whole name.
std::string EncodeMutexName(std::string_view name);

} // namespace platform
