#include "platform/posix/usb_device_file.h"

#include "platform/last_error.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace platform::usb {

namespace {

// A scanner answers at once; what comes within this long after the open, or
// after a receive that timed out, is an answer nobody waits for any more.
constexpr unsigned kDrainWaitMs = 10;
// Bounds the drain against a device that never stops sending.
constexpr int kDrainMaxMessages = 64;
// The rest of a message longer than the buffer follows at once.
constexpr unsigned kRestOfMessageMs = 100;

DWORD TransferError(int rc) {
  switch (rc) {
  case LIBUSB_ERROR_NO_DEVICE:
    return ERROR_DEVICE_NOT_CONNECTED;
  case LIBUSB_ERROR_NO_MEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_GEN_FAILURE;
  }
}

// The library waits without a limit for 0; a Windows wait of 0 only looks.
unsigned LibraryTimeout(DWORD timeoutMs) {
  if (timeoutMs == INFINITE) {
    return 0;
  }
  return timeoutMs == 0 ? 1u : static_cast<unsigned>(timeoutMs);
}

int StatusCode(libusb_transfer_status status) {
  switch (status) {
  case LIBUSB_TRANSFER_COMPLETED:
    return LIBUSB_SUCCESS;
  case LIBUSB_TRANSFER_TIMED_OUT:
    return LIBUSB_ERROR_TIMEOUT;
  case LIBUSB_TRANSFER_STALL:
    return LIBUSB_ERROR_PIPE;
  case LIBUSB_TRANSFER_NO_DEVICE:
    return LIBUSB_ERROR_NO_DEVICE;
  case LIBUSB_TRANSFER_OVERFLOW:
    return LIBUSB_ERROR_OVERFLOW;
  default:
    return LIBUSB_ERROR_IO;
  }
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutExtra(std::vector<std::uint8_t>& out, const unsigned char* extra, int length) {
  if (extra != nullptr && length > 0) {
    out.insert(out.end(), extra, extra + length);
  }
}

// The device descriptor's 18 bytes as the library has them.
std::vector<std::uint8_t> DeviceDescriptorBytes(libusb_device* device) {
  libusb_device_descriptor d{};
  std::vector<std::uint8_t> out;
  if (libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS) {
    return out;
  }
  out = {d.bLength, d.bDescriptorType};
  Put16(out, d.bcdUSB);
  out.insert(out.end(), {d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0});
  Put16(out, d.idVendor);
  Put16(out, d.idProduct);
  Put16(out, d.bcdDevice);
  out.insert(out.end(), {d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations});
  return out;
}

// The active configuration's descriptors in the order the device gives
// them, put together again from what the library parsed (the library keeps
// the bytes it does not know as each descriptor's extra bytes).
std::vector<std::uint8_t> ConfigDescriptorBytes(libusb_device* device) {
  std::vector<std::uint8_t> out;
  libusb_config_descriptor* c = nullptr;
  if (libusb_get_active_config_descriptor(device, &c) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(device, 0, &c) != LIBUSB_SUCCESS) {
    return out;
  }
  out = {c->bLength, c->bDescriptorType};
  Put16(out, c->wTotalLength);
  out.insert(out.end(),
             {c->bNumInterfaces, c->bConfigurationValue, c->iConfiguration, c->bmAttributes, c->MaxPower});
  PutExtra(out, c->extra, c->extra_length);
  for (int i = 0; i < c->bNumInterfaces; ++i) {
    const libusb_interface& itf = c->interface[i];
    for (int a = 0; a < itf.num_altsetting; ++a) {
      const libusb_interface_descriptor& d = itf.altsetting[a];
      out.insert(out.end(),
                 {d.bLength, d.bDescriptorType, d.bInterfaceNumber, d.bAlternateSetting, d.bNumEndpoints,
                  d.bInterfaceClass, d.bInterfaceSubClass, d.bInterfaceProtocol, d.iInterface});
      PutExtra(out, d.extra, d.extra_length);
      for (int e = 0; e < d.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = d.endpoint[e];
        out.insert(out.end(), {ep.bLength, ep.bDescriptorType, ep.bEndpointAddress, ep.bmAttributes});
        Put16(out, ep.wMaxPacketSize);
        out.push_back(ep.bInterval);
        if (ep.bLength >= 9) {
          out.insert(out.end(), {ep.bRefresh, ep.bSynchAddress});
        }
        PutExtra(out, ep.extra, ep.extra_length);
      }
    }
  }
  libusb_free_config_descriptor(c);
  return out;
}

class UsbDeviceFile final : public DeviceFile {
public:
  UsbDeviceFile(std::unique_ptr<Session> session, libusb_device_handle* handle, StillImageChoice choice,
                DWORD access)
      : session_(std::move(session)), handle_(handle), choice_(choice),
        inPacket_(choice.endpoints.inMaxPacketSize > 0 ? choice.endpoints.inMaxPacketSize : 512),
        access_(access), transfer_(libusb_alloc_transfer(0)) {}
  ~UsbDeviceFile() override { Close(); }
  UsbDeviceFile(const UsbDeviceFile&) = delete;
  UsbDeviceFile& operator=(const UsbDeviceFile&) = delete;

  bool usable() const { return transfer_ != nullptr; }

  // Answers of an earlier session (one that timed out, say) would be read as
  // the answers to ours; a halt left behind would fail our first read.
  void StartClean() {
    if (access_ & GENERIC_READ) {
      DropPending();
    }
  }

  TransferResult Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs,
                       TransferEvent&) override {
    *written = 0;
    if (!handle_ || (access_ & GENERIC_WRITE) == 0 || length > INT_MAX) {
      SetLastError(!handle_ ? ERROR_INVALID_HANDLE
                            : (length > INT_MAX ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED));
      return TransferResult::kFailed;
    }
    if (answerMayBeLate_) {
      // The answer that timed out may have come since; it is not this command's.
      DropPending();
      answerMayBeLate_ = false;
    }
    // The library never writes into an OUT buffer. A command that fills its
    // last packet ends with a zero-length packet, or the scanner would take
    // the next command as its continuation.
    int done = 0;
    int rc = Bulk(choice_.endpoints.out, const_cast<void*>(data), static_cast<int>(length),
                  LibraryTimeout(timeoutMs), zeroPacket_, &done);
    if (rc == LIBUSB_ERROR_NOT_SUPPORTED && zeroPacket_) {
      zeroPacket_ = false; // an old kernel; the scanner must do without
      rc = Bulk(choice_.endpoints.out, const_cast<void*>(data), static_cast<int>(length),
                LibraryTimeout(timeoutMs), false, &done);
    }
    if (rc == LIBUSB_ERROR_PIPE) {
      libusb_clear_halt(handle_, choice_.endpoints.out);
    }
    return Finish(rc, [&] { *written = static_cast<DWORD>(done); });
  }

  TransferResult Read(void* buffer, DWORD capacity, DWORD* read, DWORD timeoutMs, TransferEvent&) override {
    *read = 0;
    if (!handle_ || (access_ & GENERIC_READ) == 0) {
      SetLastError(!handle_ ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
      return TransferResult::kFailed;
    }
    // Whole packets, and one more: a message of exactly the capacity ends
    // with a zero-length packet, which must end this transfer and not be
    // left behind as an empty next message.
    const std::size_t size =
        (static_cast<std::size_t>(capacity) + inPacket_ - 1) / inPacket_ * inPacket_ + inPacket_;
    if (size > INT_MAX) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return TransferResult::kFailed;
    }
    if (in_.size() < size) {
      in_.resize(size);
    }
    int done = 0;
    const int rc = Bulk(choice_.endpoints.in, in_.data(), static_cast<int>(size), LibraryTimeout(timeoutMs),
                        false, &done);
    if (rc == LIBUSB_ERROR_TIMEOUT) {
      answerMayBeLate_ = true;
    } else if (rc == LIBUSB_ERROR_PIPE) {
      libusb_clear_halt(handle_, choice_.endpoints.in);
    }
    const TransferResult result = Finish(rc, [&] {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(done), capacity);
      std::memcpy(buffer, in_.data(), n);
      *read = static_cast<DWORD>(n);
    });
    if (rc == LIBUSB_SUCCESS && static_cast<std::size_t>(done) == size) {
      // A message longer than the buffer: its rest is not the next message.
      DropRestOfMessage(size);
    }
    return result;
  }

  DeviceFacts Facts() const override {
    DeviceFacts facts;
    facts.outEndpoint = choice_.endpoints.out;
    facts.inEndpoint = choice_.endpoints.in;
    libusb_device* device = handle_ ? libusb_get_device(handle_) : nullptr;
    if (device == nullptr) {
      return facts;
    }
    facts.bus = libusb_get_bus_number(device);
    facts.address = libusb_get_device_address(device);
    try {
      facts.deviceDescriptor = DeviceDescriptorBytes(device);
      facts.configDescriptor = ConfigDescriptorBytes(device);
    } catch (...) {
      facts.deviceDescriptor.clear();
      facts.configDescriptor.clear();
    }
    return facts;
  }

  bool Close() noexcept override {
    if (transfer_) {
      libusb_free_transfer(transfer_);
      transfer_ = nullptr;
    }
    if (handle_) {
      libusb_release_interface(handle_, choice_.interfaceNumber);
      libusb_close(handle_);
      handle_ = nullptr;
    }
    session_.reset();
    return true;
  }

private:
  // One bulk transfer, waited for. On a time-out the library cancels it and
  // it completes before this returns, so nothing writes into the buffer later.
  int Bulk(std::uint8_t endpoint, void* data, int length, unsigned timeoutMs, bool zeroPacket, int* done) {
    *done = 0;
    if (!transfer_) {
      return LIBUSB_ERROR_NO_MEM;
    }
    int completed = 0;
    libusb_fill_bulk_transfer(
        transfer_, handle_, endpoint, static_cast<unsigned char*>(data), length,
        [](libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }, &completed, timeoutMs);
    transfer_->flags = zeroPacket ? LIBUSB_TRANSFER_ADD_ZERO_PACKET : 0;
    if (const int rc = libusb_submit_transfer(transfer_); rc != LIBUSB_SUCCESS) {
      return rc;
    }
    while (!completed) {
      const int rc = libusb_handle_events_completed(session_->get(), &completed);
      if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
        libusb_cancel_transfer(transfer_);
      }
    }
    *done = transfer_->actual_length;
    return StatusCode(transfer_->status);
  }

  void DropPending() {
    std::vector<unsigned char>& scratch = in_;
    if (scratch.size() < inPacket_) {
      scratch.resize(inPacket_);
    }
    for (int i = 0; i < kDrainMaxMessages; ++i) {
      int done = 0;
      const int rc = Bulk(choice_.endpoints.in, scratch.data(), static_cast<int>(scratch.size()),
                          kDrainWaitMs, false, &done);
      if (rc == LIBUSB_ERROR_PIPE) {
        libusb_clear_halt(handle_, choice_.endpoints.in);
      } else if (rc != LIBUSB_SUCCESS) {
        return;
      }
    }
  }

  // Reads until the message's short packet, into the buffer (already copied out).
  void DropRestOfMessage(std::size_t size) {
    for (int i = 0; i < kDrainMaxMessages; ++i) {
      int done = 0;
      if (Bulk(choice_.endpoints.in, in_.data(), static_cast<int>(size), kRestOfMessageMs, false, &done) !=
              LIBUSB_SUCCESS ||
          static_cast<std::size_t>(done) < size) {
        return;
      }
    }
  }

  template <typename OnSuccess> static TransferResult Finish(int rc, OnSuccess onSuccess) {
    if (rc == LIBUSB_SUCCESS) {
      onSuccess();
      return TransferResult::kCompleted;
    }
    if (rc == LIBUSB_ERROR_TIMEOUT) {
      SetLastError(ERROR_SUCCESS);
      return TransferResult::kTimedOut;
    }
    SetLastError(TransferError(rc));
    return TransferResult::kFailed;
  }

  std::unique_ptr<Session> session_;
  libusb_device_handle* handle_;
  StillImageChoice choice_;
  std::size_t inPacket_;
  DWORD access_;
  libusb_transfer* transfer_;
  std::vector<unsigned char> in_;
  bool answerMayBeLate_ = false;
  bool zeroPacket_ = true;
};

} // namespace

std::unique_ptr<DeviceFile> MakeUsbDeviceFile(std::unique_ptr<Session> session, libusb_device_handle* handle,
                                              const StillImageChoice& choice, DWORD access) {
  std::unique_ptr<UsbDeviceFile> file;
  try {
    file = std::make_unique<UsbDeviceFile>(std::move(session), handle, choice, access);
  } catch (...) {
    libusb_release_interface(handle, choice.interfaceNumber);
    libusb_close(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    if (file->usable()) {
      file->StartClean();
      return file;
    }
  } catch (...) {
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr; // the file released and closed the handle
}

} // namespace platform::usb
