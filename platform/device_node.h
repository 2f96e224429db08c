#pragma once

#include <string>

namespace platform {

// What the system's permissions guard for a device path: a USB device's node
// ("/dev/bus/usb/001/005"), or the path itself (a socket; a Windows device
// interface). The path itself when the USB device is no longer there.
std::string DeviceNodeOf(const std::string& devicePath);

// Who gives a user access to a device node: a udev rule, or an administrator.
#if defined(_WIN32)
inline constexpr bool kAccessByUdevRule = false;
#else
inline constexpr bool kAccessByUdevRule = true;
#endif

} // namespace platform
