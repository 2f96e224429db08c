/*
 * Plays scripted answers to transfers in place of real devices. An opened file shares its path's
 * FakeDevice, so a test can change the script or read the record while the file is open and after
 * it closes. Reads and writes take steps from separate queues, and waits go through the installed
 * clock. Construction swaps this backend in and destruction puts the previous one back, so nested
 * instances must end in reverse order.
 */
#include "platform/fake/fake_device.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace platform::fake {

namespace {

class FakeFile final : public DeviceFile {
public:
  FakeFile(std::shared_ptr<FakeDevice> device, DWORD access) : device_(std::move(device)), access_(access) {
    ++device_->openFiles;
  }
  ~FakeFile() override { Close(); }
  FakeFile(const FakeFile&) = delete;
  FakeFile& operator=(const FakeFile&) = delete;

  TransferResult Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs,
                       TransferEvent&) override {
    *written = 0;
    if (!Usable(GENERIC_WRITE)) {
      return TransferResult::kFailed;
    }
    if (device_->writes.empty()) {
      device_->written.emplace_back(static_cast<const char*>(data), length);
      *written = length;
      return TransferResult::kCompleted;
    }
    // A step that times out or fails skips this callback, so its packet is not recorded and the
    // count stays 0.
    return Step(device_->writes, timeoutMs, [&](const FakeStep&) {
      device_->written.emplace_back(static_cast<const char*>(data), length);
      *written = length;
    });
  }

  TransferResult Read(void* buffer, DWORD capacity, DWORD* read, DWORD timeoutMs, TransferEvent&) override {
    *read = 0;
    if (!Usable(GENERIC_READ)) {
      return TransferResult::kFailed;
    }
    if (device_->reads.empty()) {
      return WaitOut(timeoutMs);
    }
    return Step(device_->reads, timeoutMs, [&](const FakeStep& step) {
      // A 10-byte packet read with capacity 4 gives 4 bytes; Step then pops it, so the other 6 are
      // lost.
      const std::size_t n = std::min<std::size_t>(step.packet.size(), capacity);
      std::memcpy(buffer, step.packet.data(), n);
      *read = static_cast<DWORD>(n);
    });
  }

  bool Close() noexcept override {
    if (!open_) {
      return true;
    }
    // Clearing this first keeps the destructor from counting a second close, even after a close
    // that reports an error.
    open_ = false;
    --device_->openFiles;
    ++device_->closes;
    if (device_->closeError != ERROR_SUCCESS) {
      SetLastError(device_->closeError);
      return false;
    }
    return true;
  }

private:
  bool Usable(DWORD direction) {
    if (!open_ || (access_ & direction) == 0) {
      SetLastError(open_ ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
      return false;
    }
    return true;
  }

  static TransferResult WaitOut(DWORD timeoutMs) {
    platform::Sleep(timeoutMs);
    SetLastError(ERROR_SUCCESS);
    return TransferResult::kTimedOut;
  }

  template <typename Deliver>
  static TransferResult Step(std::deque<FakeStep>& steps, DWORD timeoutMs, Deliver deliver) {
    FakeStep& step = steps.front();
    switch (step.kind) {
    case FakeStep::Kind::kTimeOut:
      steps.pop_front();
      return WaitOut(timeoutMs);
    case FakeStep::Kind::kFail: {
      // The step is a reference into the queue, so its error is copied before the pop destroys it.
      const DWORD error = step.error;
      steps.pop_front();
      SetLastError(error);
      return TransferResult::kFailed;
    }
    case FakeStep::Kind::kComplete:
      break;
    }
    // With delayMs 250 and time-outs of 100, two calls time out, leaving 150 and then 50, and the
    // third completes after 50.
    if (step.delayMs > timeoutMs) {
      // The answer is still on its way; it comes to a later transfer.
      step.delayMs -= timeoutMs;
      return WaitOut(timeoutMs);
    }
    platform::Sleep(step.delayMs);
    deliver(step);
    steps.pop_front();
    return TransferResult::kCompleted;
  }

  std::shared_ptr<FakeDevice> device_;
  DWORD access_;
  bool open_ = true;
};

} // namespace

FakeDevices::FakeDevices() : previous_(InstallDeviceBackend(this)) {}

FakeDevices::~FakeDevices() {
  InstallDeviceBackend(previous_);
}

FakeDevice& FakeDevices::Add(const std::string& path) {
  auto& slot = devices_[path];
  if (!slot) {
    slot = std::make_shared<FakeDevice>();
  }
  return *slot;
}

std::unique_ptr<DeviceFile> FakeDevices::Open(const std::string& path, DWORD access) {
  auto it = devices_.find(path);
  if (it == devices_.end()) {
    // A null previous backend stands for the system's, which is called directly because
    // OpenDeviceFile would lead back here.
    return previous_ ? previous_->Open(path, access) : SystemDeviceBackend().Open(path, access);
  }
  FakeDevice& device = *it->second;
  if (device.openError != ERROR_SUCCESS) {
    SetLastError(device.openError);
    return nullptr;
  }
  device.openAccess.push_back(access);
  return std::make_unique<FakeFile>(it->second, access);
}

TransferEvent FakeDevices::CreateTransferEvent() {
  if (eventError_ != ERROR_SUCCESS) {
    SetLastError(eventError_);
    return TransferEvent();
  }
  ++eventsCreated_;
  return previous_ ? previous_->CreateTransferEvent() : SystemDeviceBackend().CreateTransferEvent();
}

} // namespace platform::fake
