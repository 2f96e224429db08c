/*
 * Waits until a USB device arrives or a time-out passes. libusb calls the registered callback
 * while Wait handles its events; the callback sets the arrived flag, which ends the wait. Where
 * hotplug is not available nothing is registered, and Wait just sleeps for the whole time.
 */
#include "platform/device_arrival.h"

#include "platform/clock.h"
#include "platform/posix/usb_device_file.h"

#include <chrono>

namespace platform {

struct DeviceArrivalWatch::Impl {
  usb::Session session;
  libusb_hotplug_callback_handle callback = 0;
  bool registered = false;
  // An int because libusb takes its address as the "completed" flag of its event handling.
  int arrived = 0;

  Impl() {
    if (session.get() == nullptr || libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
      return;
    }
    registered = libusb_hotplug_register_callback(
                     session.get(), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, LIBUSB_HOTPLUG_NO_FLAGS,
                     LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                     [](libusb_context*, libusb_device*, libusb_hotplug_event, void* data) {
                       *static_cast<int*>(data) = 1;
                       return 0; // stay registered
                     },
                     &arrived, &callback) == LIBUSB_SUCCESS;
  }
  ~Impl() {
    // The session is a member and is destroyed after this body, so it is still there for the call.
    if (registered) {
      libusb_hotplug_deregister_callback(session.get(), callback);
    }
  }
};

DeviceArrivalWatch::DeviceArrivalWatch() : impl_(std::make_unique<Impl>()) {}
// Defined where Impl is complete, which unique_ptr needs to delete it.
DeviceArrivalWatch::~DeviceArrivalWatch() = default;

bool DeviceArrivalWatch::hotplug() const {
  return impl_->registered;
}

void DeviceArrivalWatch::Wait(DWORD timeoutMs) {
  if (!impl_->registered) {
    Sleep(timeoutMs);
    return;
  }
  // The library's events in real time, until one tells of an arrival.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!impl_->arrived) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    // 1500 ms left is 1500000 microseconds, split into 1 s and 500000 microseconds.
    timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    // This can return for events other than an arrival, so the loop works out the time left and
    // calls again.
    if (libusb_handle_events_timeout_completed(impl_->session.get(), &tv, &impl_->arrived) < 0) {
      // Sleeping out the rest keeps a caller that waits in a loop from spinning when the library
      // fails at once.
      Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
      break;
    }
  }
  // Reset for the next wait; several arrivals within one wait count as one.
  impl_->arrived = 0;
}

} // namespace platform
