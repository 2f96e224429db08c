#pragma once

#include "platform/device_file.h"
#include "platform/last_error.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Scripted device files on virtual time. Installs itself as the device
// backend for its lifetime; paths that were not added go to the backend that
// was in place before. Install a VirtualClock too: a transfer that waits
// sleeps through platform::Sleep.
namespace platform::fake {

// One step of a device's script.
struct FakeStep {
  enum class Kind {
    kComplete, // the transfer completes after delayMs (or times out first)
    kTimeOut,  // nothing happens within any time-out
    kFail,     // the transfer fails with error
  };
  Kind kind = Kind::kComplete;
  std::string packet;              // a read: the packet the device sends
  DWORD error = ERROR_GEN_FAILURE; // kFail
  DWORD delayMs = 0;               // virtual time before the device answers

  static FakeStep Packet(std::string bytes, DWORD delayMs = 0) {
    return {Kind::kComplete, std::move(bytes), ERROR_SUCCESS, delayMs};
  }
  static FakeStep TimeOut() { return {Kind::kTimeOut, {}, ERROR_SUCCESS, 0}; }
  static FakeStep Fail(DWORD error) { return {Kind::kFail, {}, error, 0}; }
};

// The script of one path and what happened to it.
struct FakeDevice {
  // Non-zero: every open fails with this error.
  DWORD openError = ERROR_SUCCESS;
  // Read steps in order; with none left a read waits out its time-out.
  std::deque<FakeStep> reads;
  // Write steps in order; with none left a write completes at once.
  std::deque<FakeStep> writes;
  // Non-zero: closing a file of this path fails with this error.
  DWORD closeError = ERROR_SUCCESS;

  std::vector<std::string> written; // packets written, in order
  std::vector<DWORD> openAccess;    // access of each successful open
  int closes = 0;
  int openFiles = 0;
};

class FakeDevices final : public DeviceBackend {
public:
  FakeDevices();
  ~FakeDevices() override;
  FakeDevices(const FakeDevices&) = delete;
  FakeDevices& operator=(const FakeDevices&) = delete;

  // Scripts the path (exactly as it is opened); the same device on a second call.
  FakeDevice& Add(const std::string& path);

  // Transfer events fail with the error until allowed again.
  void FailEventCreation(DWORD error = ERROR_NOT_ENOUGH_MEMORY) { eventError_ = error; }
  void AllowEventCreation() { eventError_ = ERROR_SUCCESS; }
  int eventsCreated() const { return eventsCreated_; }

  std::unique_ptr<DeviceFile> Open(const std::string& path, DWORD access) override;
  TransferEvent CreateTransferEvent() override;

private:
  std::map<std::string, std::shared_ptr<FakeDevice>> devices_;
  DWORD eventError_ = ERROR_SUCCESS;
  int eventsCreated_ = 0;
  DeviceBackend* previous_;
};

} // namespace platform::fake
