#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>

// Named mutexes shared between processes of one user. On Windows a name is a
// kernel mutex (see ObjectMutexName). Elsewhere a name is the file
// <runtime dir>/mutex/<encoded name>; creating it takes an exclusive flock on
// a fresh open of that file, so the name counts as taken while any other open
// file description (in this or another process) holds the lock.
namespace platform {

class NamedMutex {
public:
  NamedMutex() = default;
  ~NamedMutex() { Close(); }
  NamedMutex(NamedMutex&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Like CreateMutexA with initial ownership: on success the result is valid
  // and the last-error value is 0; a name held elsewhere gives a valid handle
  // with ERROR_ALREADY_EXISTS (the caller closes it, as on Windows); any other
  // failure gives an invalid handle with its error.
  static NamedMutex Create(std::string_view name) noexcept;

  bool valid() const noexcept { return handle_ != kNoHandle; }
  explicit operator bool() const noexcept { return valid(); }

  // Releases the name (CloseHandle). Safe to call twice.
  void Close() noexcept;

  // Never released: the name stays taken until the process ends.
  void Leak() noexcept { handle_ = kNoHandle; }

private:
  // A descriptor or a Windows handle.
  static constexpr std::intptr_t kNoHandle = -1;
  explicit NamedMutex(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kNoHandle;
};

// The file name that stands for a mutex name: every byte outside
// A-Z a-z 0-9 . _ - written as %XX (upper-case hex). An encoding longer than
// 255 bytes is cut to its first 238 bytes or fewer (never inside a %XX) and
// followed by '~' and 16 hex digits of a 64-bit FNV-1a hash of the whole name.
std::string EncodeMutexName(std::string_view name);

// The Windows kernel object's name for a mutex name. A name without '\\' or
// '%' stays as it is, so other programs that create the same name meet it;
// those two are written %5C and %25 (the kernel would read a backslash as a
// namespace). When TQ_RUNTIME_DIR is set, "tq-<16 hex digits of its hash>-"
// goes first, so that runs with different runtime folders (parallel tests)
// never meet. Longer than 259 characters: shortened as above.
std::string ObjectMutexName(std::string_view name, std::string_view runtimeDir);

} // namespace platform
