#pragma once

#include "platform/types.h"

#include <memory>

namespace platform {

// Waits for devices to be plugged in: with libusb's hotplug events where the
// system has them, else by sleeping (platform::Sleep), so that the caller
// looks again after the time it gave.
class DeviceArrivalWatch {
public:
  DeviceArrivalWatch();
  ~DeviceArrivalWatch();
  DeviceArrivalWatch(const DeviceArrivalWatch&) = delete;
  DeviceArrivalWatch& operator=(const DeviceArrivalWatch&) = delete;

  // Returns after timeoutMs at the latest, at once when a USB device has
  // arrived since the watch began or since the last call.
  void Wait(DWORD timeoutMs);

  // Whether arrivals are told by the system (else Wait just sleeps).
  bool hotplug() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace platform
