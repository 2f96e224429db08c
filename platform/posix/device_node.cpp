/*
 * Turns a USB device path into its device node; other paths, or an empty node, come back
 * unchanged.
 */
#include "platform/device_node.h"

#include "platform/device_usb.h"

namespace platform {

std::string DeviceNodeOf(const std::string& devicePath) {
  if (usb::ParseUsbPath(devicePath)) {
    if (std::string node = usb::DeviceNodeOf(devicePath); !node.empty()) {
      return node;
    }
  }
  return devicePath;
}

} // namespace platform
