/*
 * Stands between the code under test and the system's device files to inject faults. While a
 * FaultyDevices is installed, it opens files through the system backend and wraps them in
 * FaultyFile, which looks at the shared switches on each transfer and close, so a test can change
 * a fault while a file is open. The wrapped file holds a reference to its FaultyDevices, which
 * must outlive it.
 */
#include "tests/device/support/faulty_devices.h"

#include "platform/last_error.h"

namespace tq::test {
namespace {

class FaultyFile final : public platform::DeviceFile {
public:
  FaultyFile(std::unique_ptr<platform::DeviceFile> inner, FaultyDevices& faults)
      : inner_(std::move(inner)), faults_(faults) {}

  platform::TransferResult Write(const void* data, platform::DWORD length, platform::DWORD* written,
                                 platform::DWORD timeoutMs, platform::TransferEvent& event) override {
    if (faults_.failWrites) {
      *written = 0;
      platform::SetLastError(platform::ERROR_DEVICE_NOT_CONNECTED);
      return platform::TransferResult::kFailed;
    }
    return inner_->Write(data, length, written, timeoutMs, event);
  }

  platform::TransferResult Read(void* buffer, platform::DWORD capacity, platform::DWORD* read,
                                platform::DWORD timeoutMs, platform::TransferEvent& event) override {
    if (faults_.readsBeforeTimeout == 0) {
      *read = 0;
      platform::SetLastError(0);
      return platform::TransferResult::kTimedOut;
    }
    // Counts down to 0: a start value of 2 lets two reads through and times out the third. The
    // value -1 is left alone.
    if (faults_.readsBeforeTimeout > 0) {
      --faults_.readsBeforeTimeout;
    }
    return inner_->Read(buffer, capacity, read, timeoutMs, event);
  }

  bool Close() noexcept override {
    ++faults_.closes;
    // The inner file is closed even when a failure is to be reported, so the fault affects the
    // result alone.
    const bool closed = inner_->Close();
    if (faults_.failClose) {
      platform::SetLastError(platform::ERROR_GEN_FAILURE);
      return false;
    }
    return closed;
  }

private:
  std::unique_ptr<platform::DeviceFile> inner_;
  FaultyDevices& faults_;
};

} // namespace

// previous_ is declared after the switches, so they hold their defaults by the time the backend is
// installed.
FaultyDevices::FaultyDevices() : previous_(platform::InstallDeviceBackend(this)) {}

FaultyDevices::~FaultyDevices() {
  platform::InstallDeviceBackend(previous_);
}

std::unique_ptr<platform::DeviceFile> FaultyDevices::Open(const std::string& path, platform::DWORD access) {
  auto inner = platform::SystemDeviceBackend().Open(path, access);
  if (!inner) {
    return nullptr;
  }
  return std::make_unique<FaultyFile>(std::move(inner), *this);
}

platform::TransferEvent FaultyDevices::CreateTransferEvent() {
  return platform::SystemDeviceBackend().CreateTransferEvent();
}

} // namespace tq::test
