#pragma once

#include "platform/device_usb.h"

#include <libusb.h>
#include <memory>

// The device file of an opened USB scanner: its library session, its handle
// with the still-image interface claimed, and the endpoints' packet sizes.
namespace platform::usb {

// One library session, ended with the scope.
class Session {
public:
  Session() {
    if (libusb_init(&ctx_) != LIBUSB_SUCCESS) {
      ctx_ = nullptr;
    }
  }
  ~Session() {
    if (ctx_) {
      libusb_exit(ctx_);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  libusb_context* get() const { return ctx_; }

private:
  libusb_context* ctx_ = nullptr;
};

// Takes over the handle (released and closed by Close) and starts clean:
// answers that an earlier session left in the device are dropped, a halt is
// cleared.
std::unique_ptr<DeviceFile> MakeUsbDeviceFile(std::unique_ptr<Session> session, libusb_device_handle* handle,
                                              const StillImageChoice& choice, DWORD access);

} // namespace platform::usb
