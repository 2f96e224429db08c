#pragma once

#include "platform/device_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// USB still-image devices as device interfaces: how their paths are formed
// and which interface and endpoints a device file uses. The library calls
// stay inside platform/posix.
namespace platform::usb {

inline constexpr std::uint8_t kStillImageClass = 6;

// Where a device sits: vendor and product, bus and the port numbers from the
// root hub down.
struct UsbLocation {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint8_t bus = 0;
  std::vector<std::uint8_t> ports;

  bool operator==(const UsbLocation&) const = default;
};

// "usb#vid_1a2b&pid_3005#1-2.3": lower-case hex ids, decimal bus and ports.
std::string FormatUsbPath(const UsbLocation& location);
// The reverse; nothing for a text that is not such a path.
std::optional<UsbLocation> ParseUsbPath(std::string_view path);

// Just enough of the descriptors to choose an interface and its endpoints.
struct EndpointInfo {
  std::uint8_t address = 0;    // bit 7 set: IN
  std::uint8_t attributes = 0; // bits 0-1: 2 bulk
  std::uint16_t maxPacketSize = 0;
};

struct InterfaceInfo {
  std::uint8_t number = 0;
  std::uint8_t alternateSetting = 0;
  std::uint8_t interfaceClass = 0;
  std::vector<EndpointInfo> endpoints;
};

struct BulkEndpoints {
  std::uint8_t in = 0;
  std::uint8_t out = 0;
  std::uint16_t inMaxPacketSize = 0;
};

struct StillImageChoice {
  std::uint8_t interfaceNumber = 0;
  std::uint8_t alternateSetting = 0;
  BulkEndpoints endpoints;
};

// The first bulk IN and the first bulk OUT endpoint of the interface, or
// nothing when it lacks either.
std::optional<BulkEndpoints> SelectBulkEndpoints(const InterfaceInfo& interface);
// The first still-image interface setting (in descriptor order) that has both
// bulk endpoints.
std::optional<StillImageChoice> SelectStillImageInterface(const std::vector<InterfaceInfo>& interfaces);
// Whether any setting is of the still-image class.
bool HasStillImageInterface(const std::vector<InterfaceInfo>& interfaces);

// Still-image USB devices present now, as paths; empty when the library
// cannot be used.
std::vector<std::string> EnumerateStillImageDevices();

// The usbfs node of the device at the USB path now ("/dev/bus/usb/001/005");
// empty when there is none.
std::string DeviceNodeOf(const std::string& path);

// Opens the device of a USB path, claims its still-image interface and finds
// its bulk endpoints (see platform/device_file.h for the errors).
std::unique_ptr<DeviceFile> OpenUsbDeviceFile(const std::string& path, DWORD access);

} // namespace platform::usb
