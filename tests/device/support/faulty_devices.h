#pragma once

#include "platform/device_file.h"

#include <atomic>
#include <memory>
#include <string>

namespace tq::test {

// The system's device files with faults switched on by the test: a close the
// system reports as failed, a write the device refuses, a receive that times
// out at once (so a missing answer costs no real time). Installed for its
// lifetime.
class FaultyDevices final : public platform::DeviceBackend {
public:
  FaultyDevices();
  ~FaultyDevices() override;
  FaultyDevices(const FaultyDevices&) = delete;
  FaultyDevices& operator=(const FaultyDevices&) = delete;

  std::atomic<bool> failClose{false};
  std::atomic<bool> failWrites{false};
  // Receives that still go to the device before every further one times out
  // at once; -1: none times out.
  std::atomic<int> readsBeforeTimeout{-1};
  std::atomic<int> closes{0};

  std::unique_ptr<platform::DeviceFile> Open(const std::string& path, platform::DWORD access) override;
  platform::TransferEvent CreateTransferEvent() override;

private:
  platform::DeviceBackend* previous_;
};

} // namespace tq::test
