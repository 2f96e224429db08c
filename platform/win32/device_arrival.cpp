#include "platform/device_arrival.h"

#include "platform/clock.h"

namespace platform {

// No arrival events here: the caller looks again after each wait.
struct DeviceArrivalWatch::Impl {};

DeviceArrivalWatch::DeviceArrivalWatch() = default;
DeviceArrivalWatch::~DeviceArrivalWatch() = default;

void DeviceArrivalWatch::Wait(DWORD timeoutMs) {
  Sleep(timeoutMs);
}

bool DeviceArrivalWatch::hotplug() const {
  return false;
}

} // namespace platform
