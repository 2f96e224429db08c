#pragma once

#include "platform/device_file.h"
// Before <windows.h>, whose macros would take the names of its constants.
#include "platform/last_error.h"

#include <memory>

#include <windows.h>

// Device files over handles opened for overlapped I/O (Windows only): one
// ReadFile or WriteFile at a time, waited for on an event with the caller's
// time-out and cancelled (CancelIoEx on that transfer alone) when it runs out.
namespace platform {

// The system calls of a transfer. Tests put a stand-in in their place to play
// a driver that answers late, or never gives a cancelled transfer back.
class OverlappedCalls {
public:
  virtual ~OverlappedCalls() = default;
  // ReadFile or WriteFile of length bytes at buffer.
  virtual bool Start(HANDLE file, bool write, void* buffer, ::DWORD length, OVERLAPPED* ov) = 0;
  // WaitForSingleObject.
  virtual ::DWORD Wait(HANDLE event, ::DWORD timeoutMs) = 0;
  // CancelIoEx of this transfer.
  virtual void Cancel(HANDLE file, OVERLAPPED* ov) = 0;
  // GetOverlappedResult without waiting.
  virtual bool Result(HANDLE file, OVERLAPPED* ov, ::DWORD* done) = 0;
};

OverlappedCalls& SystemOverlappedCalls() noexcept;

enum class OverlappedKind {
  // A driver's device: answers left from an earlier session, or from a
  // receive that timed out, are read and dropped before they could be taken
  // for the answers to our commands.
  kDevice,
  // A pipe read in message mode (the simulator, the dummy device): a message
  // longer than the buffer gives what fits, and the rest is dropped.
  kMessagePipe,
};

// How long a cancelled transfer may take to come back. A driver that keeps
// it longer keeps its buffers too: the file gives them up to it, fails that
// transfer with ERROR_IO_INCOMPLETE and every later one the same way.
inline constexpr ::DWORD kCancelWaitMs = 2000;
// A scanner answers at once: what comes within this long after the open, or
// after a receive that timed out, is an answer nobody waits for any more.
inline constexpr ::DWORD kStaleAnswerWaitMs = 10;

// Takes over the handle, which the file closes.
std::unique_ptr<DeviceFile> MakeOverlappedFile(HANDLE handle, ::DWORD access, OverlappedKind kind,
                                               OverlappedCalls& calls = SystemOverlappedCalls());

} // namespace platform
