#include "platform/device_file.h"

#include "platform/device_socket.h"
#include "platform/device_usb.h"
#include "platform/last_error.h"

#include <unistd.h>

namespace platform {

void TransferEvent::Close() noexcept {
  if (native_ >= 0) {
    ::close(static_cast<int>(native_));
  }
  native_ = kNone;
}

namespace {

class SystemBackend final : public DeviceBackend {
public:
  std::unique_ptr<DeviceFile> Open(const std::string& path, DWORD access) override {
    if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    try {
      if (usb::ParseUsbPath(path)) {
        return usb::OpenUsbDeviceFile(path, access);
      }
      auto socketPath = SocketPathForDevice(path);
      if (!socketPath) {
        // Names that lead nowhere on this system (a suffixed USB path, say).
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      }
      return OpenSocketDeviceFile(*socketPath, access);
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }

  // Socket and USB transfers wait on their own descriptors; an eventfd per
  // transfer would cost two system calls and serve nothing.
  TransferEvent CreateTransferEvent() override { return TransferEvent::Unbacked(); }
};

SystemBackend g_systemBackend;

} // namespace

DeviceBackend& SystemDeviceBackend() noexcept {
  return g_systemBackend;
}

} // namespace platform
