#include "platform/device_holders.h"

namespace platform {

// Windows does not tell an ordinary user who has a device open.
DeviceHolders FindDeviceHolders(const std::string&) {
  return {};
}

std::vector<DeviceHolder> ProcessesHolding(const std::string&, std::uint64_t, std::uint64_t, int) {
  return {};
}

std::string InterfaceDriver(const std::string&, const std::string&) {
  return {};
}

} // namespace platform
