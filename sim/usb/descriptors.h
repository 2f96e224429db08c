#pragma once

#include "sim/usb/gadget.h"

#include <cstdint>
#include <string>
#include <vector>

// The emulated device as umockdev records it: sysfs attributes, udev
// properties and the descriptors that libusb reads.
namespace sim::usb {

inline constexpr std::uint8_t kInEndpoint = 0x81;
inline constexpr std::uint8_t kOutEndpoint = 0x02;
inline constexpr int kBus = 1;
// The port a scanner takes unless told otherwise.
inline constexpr int kPort = 2;

// Device descriptor, one configuration with one interface of the class and
// its bulk IN and bulk OUT endpoints.
std::vector<std::uint8_t> Descriptors(std::uint16_t vendorId, std::uint16_t productId,
                                      std::uint8_t interfaceClass, std::uint16_t maxPacket);

// Takes a recording's descriptors (a device descriptor, then a configuration
// descriptor) as the gadget's, with their vendor and product ids and the
// packet size of their first bulk endpoint.
void AdoptDescriptors(const std::vector<std::uint8_t>& descriptors, GadgetConfig& config);

// The sysfs path of the device on kBus at the root hub's port.
std::string DeviceSysPath(int port);
// The record of the device at the port with that device number
// ("bus/usb/001/00N"): full speed, or high speed for 512-byte packets.
std::string DeviceRecord(int deviceNumber, int port, std::uint16_t vendorId, std::uint16_t productId,
                         const std::vector<std::uint8_t>& descriptors, std::uint16_t maxPacket);
// The root hub of kBus (device number 1).
std::string RootHubRecord();
// "bus/usb/001/00N".
std::string NodeName(int deviceNumber);

} // namespace sim::usb
