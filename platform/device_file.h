#pragma once

#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Device files: a device interface's path opened exclusively for timed
// transfers, one packet per transfer.
//
// Paths:
//   "\\.\pipe\<name>"  the socket <runtime dir>/pipe/<name> (the dummy device)
//   "\\.\<name>"       the socket <runtime dir>/devices/<name> (driver link names)
//   "/..."             a user-space device: the SOCK_SEQPACKET socket at that path
//   "usb#vid_XXXX&pid_YYYY#<bus>-<ports>"  a USB device's still-image interface
// On Windows every path goes to CreateFileW as it is, except that
// "\\.\pipe\<name>" leads to a simulated device's pipe while one serves that
// name in <runtime dir>/pipe (device_pipe.h); a pipe is read in message mode.
//
// Failures leave a Windows error code in the last-error value: a device that
// is not there (no socket, nobody listening, USB device gone) is
// ERROR_FILE_NOT_FOUND, a permission problem ERROR_ACCESS_DENIED and an
// interface that another program has claimed ERROR_SHARING_VIOLATION. On
// Windows the system's own code stays: a device that another program has
// open is ERROR_SHARING_VIOLATION or ERROR_BUSY (a busy pipe too), which the
// transport counts as in use; ERROR_ACCESS_DENIED is no access.
namespace platform {

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
// Wait without a limit.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

enum class TransferResult {
  kCompleted, // the packet went or came; the count holds its bytes; last error 0 if it had to wait
  kTimedOut,  // cancelled and finished before returning; count 0, last error 0
  kFailed,    // the device refused or is gone; count 0, last error set
};

// The wait object of one transfer (an event on Windows). Making one can fail
// when the system runs out of resources; the transfer then never starts.
class TransferEvent {
public:
  TransferEvent() = default;
  // Takes over a native handle: a descriptor, or a Windows HANDLE.
  explicit TransferEvent(std::intptr_t native) noexcept : native_(native) {}
  // A valid event without a kernel object: device files that wait on their
  // own descriptors need none.
  static TransferEvent Unbacked() noexcept {
    TransferEvent event;
    event.native_ = kUnbacked;
    return event;
  }
  ~TransferEvent() { Close(); }
  TransferEvent(TransferEvent&& other) noexcept : native_(other.native_) { other.native_ = kNone; }
  TransferEvent& operator=(TransferEvent&& other) noexcept;
  TransferEvent(const TransferEvent&) = delete;
  TransferEvent& operator=(const TransferEvent&) = delete;

  bool valid() const noexcept { return native_ >= 0 || native_ == kUnbacked; }
  explicit operator bool() const noexcept { return valid(); }
  // The native handle, or -1 when there is none (also for an unbacked event).
  std::intptr_t native() const noexcept { return native_ >= 0 ? native_ : kNone; }
  void Close() noexcept;

private:
  static constexpr std::intptr_t kNone = -1;
  static constexpr std::intptr_t kUnbacked = -2;
  std::intptr_t native_ = kNone;
};

// What a device file tells of its device for a recording of the exchange:
// where it sits on USB (0 for a device that is not on USB), its bulk
// endpoints, and its device and configuration descriptors as the system
// reported them (empty when it gave none).
struct DeviceFacts {
  std::uint16_t bus = 0;
  std::uint8_t address = 0;
  std::uint8_t outEndpoint = 0x02;
  std::uint8_t inEndpoint = 0x81;
  std::vector<std::uint8_t> deviceDescriptor;
  std::vector<std::uint8_t> configDescriptor;
};

// One open device file. A transfer returns only when nothing of it is left
// running: after a time-out nothing more is written into the caller's buffer
// and the file stays usable.
class DeviceFile {
public:
  virtual ~DeviceFile() = default;

  // Sends one packet of length bytes.
  virtual TransferResult Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs,
                               TransferEvent& event) = 0;
  // Receives one packet, cut to capacity (the rest of the packet is dropped).
  virtual TransferResult Read(void* buffer, DWORD capacity, DWORD* read, DWORD timeoutMs,
                              TransferEvent& event) = 0;
  // Releases the file (CloseHandle). False, with the last-error value set,
  // when the system reports a failure; the file is released all the same.
  // Leaves the last-error value alone on success.
  virtual bool Close() noexcept = 0;
  // Its device, for a recording; a device that is not on USB has the defaults.
  virtual DeviceFacts Facts() const { return {}; }
};

// Where device files and transfer events come from: the system, or a test
// double installed in its place.
class DeviceBackend {
public:
  virtual ~DeviceBackend() = default;
  // An exclusive open of the path with GENERIC_READ and/or GENERIC_WRITE
  // access; nullptr with the last-error value set on failure.
  virtual std::unique_ptr<DeviceFile> Open(const std::string& path, DWORD access) = 0;
  // A fresh, unsignalled transfer event; invalid with the last-error value set on failure.
  virtual TransferEvent CreateTransferEvent() = 0;
};

// Told when a transfer starts to wait for its device: on Windows once the call
// has gone pending, on a socket just before the receive or send blocks. A test
// of the other side answers only then, so that the wait it means to test
// happens.
class TransferWatch {
public:
  virtual ~TransferWatch() = default;
  virtual void Waiting(bool read) noexcept = 0;
};
// Installs a watch (nullptr: none); returns the previous one.
TransferWatch* InstallTransferWatch(TransferWatch* watch) noexcept;
// Tells the installed watch, if any; the system's device files call it.
void NoteTransferWaiting(bool read) noexcept;

// The system's devices.
DeviceBackend& SystemDeviceBackend() noexcept;
// Installs a backend (nullptr restores the system's); returns the previous one.
DeviceBackend* InstallDeviceBackend(DeviceBackend* backend) noexcept;

// Through the installed backend.
std::unique_ptr<DeviceFile> OpenDeviceFile(const std::string& path, DWORD access);
TransferEvent CreateTransferEvent();

} // namespace platform
