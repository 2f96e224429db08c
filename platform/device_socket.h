#pragma once

#include "platform/device_file.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// User-space devices: Unix-domain SOCK_SEQPACKET sockets that stand in for
// device interfaces and for the dummy device's pipe.
namespace platform {

// The socket that a device path names: "\\.\pipe\<name>" lies in
// <runtime dir>/pipe, another "\\.\<name>" in <runtime dir>/devices, and an
// absolute path is taken as it is. Nothing for any other path, and for a
// name that would leave its folder.
std::optional<std::string> SocketPathForDevice(std::string_view devicePath);

// Connects to the socket (without waiting for the peer to accept).
std::unique_ptr<DeviceFile> OpenSocketDeviceFile(const std::string& socketPath, DWORD access);

} // namespace platform
