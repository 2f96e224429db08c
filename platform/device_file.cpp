#include "platform/device_file.h"

#include "platform/last_error.h"
#include "platform/state.h"

#include <atomic>

// What both systems share: the move of a transfer event, the installed
// backend and the transfer watch. Each system gives SystemDeviceBackend and TransferEvent::Close.
namespace platform {

TransferEvent& TransferEvent::operator=(TransferEvent&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    other.native_ = kNone;
  }
  return *this;
}

namespace {

DeviceBackend& CurrentBackend() noexcept {
  DeviceBackend* b = PlatformSlot().Current().devices.load(std::memory_order_acquire);
  return b ? *b : SystemDeviceBackend();
}

} // namespace

DeviceBackend* InstallDeviceBackend(DeviceBackend* backend) noexcept {
  return PlatformSlot().Current().devices.exchange(backend, std::memory_order_acq_rel);
}

TransferWatch* InstallTransferWatch(TransferWatch* watch) noexcept {
  return PlatformSlot().Current().transferWatch.exchange(watch, std::memory_order_acq_rel);
}

void NoteTransferWaiting(bool read) noexcept {
  if (TransferWatch* w = PlatformSlot().Current().transferWatch.load(std::memory_order_acquire)) {
    // The transfer's last-error value is the caller's to see.
    const LastErrorGuard keep;
    w->Waiting(read);
  }
}

std::unique_ptr<DeviceFile> OpenDeviceFile(const std::string& path, DWORD access) {
  return CurrentBackend().Open(path, access);
}

TransferEvent CreateTransferEvent() {
  return CurrentBackend().CreateTransferEvent();
}

} // namespace platform
