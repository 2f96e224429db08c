/*
 * Gives back the device path unchanged as the device's node.
 */
#include "platform/device_node.h"

namespace platform {

std::string DeviceNodeOf(const std::string& devicePath) {
  return devicePath;
}

} // namespace platform
