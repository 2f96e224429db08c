#pragma once

#include "platform/device_file.h"
#include "platform/named_mutex.h"
#include "platform/scanner_lock.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// One open device. A null file stands for INVALID_HANDLE_VALUE; the write
// and read files are one and the same for every device type but 4.
struct TqCommIoRecord {
  std::shared_ptr<platform::DeviceFile> writeHandle;
  std::shared_ptr<platform::DeviceFile> readHandle;
  // Opened only for device type 4; held and closed, never used for transfers.
  std::shared_ptr<platform::DeviceFile> auxHandle;
  std::int32_t deviceType = 0;
  char devicePath[256] = {};
  // Set after a failed transfer; the device is treated as gone from then on.
  std::uint32_t fault = 0;
  // The in-use markers: one named after the device path, one after the model family.
  platform::NamedMutex pathMutex;
  platform::NamedMutex modelMutex;
  // The scanner's lock by its port, shared with a session that holds it
  // longer (transport/scanner_claim.h); none when the lock folder is unusable.
  std::shared_ptr<const platform::ScannerLock> portLock;
  // The device as its recording shows it (transport/recording_hooks.h).
  platform::DeviceFacts facts;
};

namespace tqcommio {

inline constexpr std::size_t kDevicePathSize = sizeof(TqCommIoRecord::devicePath);

} // namespace tqcommio
