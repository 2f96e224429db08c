/*
 * Builds the descriptor bytes of the emulated device and the text records that present it and its
 * root hub. Descriptors makes a default block, while AdoptDescriptors copies a given one into a
 * GadgetConfig and keeps the ids and packet size there in step with it. DeviceRecord and
 * RootHubRecord both go through Record, which writes the same bytes twice, as the node's content
 * and as the descriptors attribute.
 */
#include "sim/usb/descriptors.h"

#include <cstdio>

namespace sim::usb {

namespace {

constexpr char kHubSysPath[] = "/devices/pci0000:00/0000:00:14.0/usb1";

// Low byte first, as USB wants it: 0x0200 goes out as 00 02.
void Put16(std::vector<std::uint8_t>& v, unsigned value) {
  v.push_back(static_cast<std::uint8_t>(value & 0xFF));
  v.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char b[3];
  for (std::uint8_t c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

std::string Record(const std::string& sysPath, int deviceNumber, std::uint16_t vendorId,
                   std::uint16_t productId, const std::vector<std::uint8_t>& descriptors, const char* speed) {
  const std::string node = NodeName(deviceNumber);
  const std::string hex = Hex(descriptors);
  char ids[64];
  std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", vendorId, productId);
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "E: BUSNUM=%03d\nE: DEVNUM=%03d\nA: busnum=%d\nA: devnum=%d\n", kBus,
                deviceNumber, kBus, deviceNumber);
  return "P: " + sysPath + "\nN: " + node + "=" + hex + "\nE: DEVNAME=/dev/" + node +
         "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n" + numbers + "A: speed=" + speed +
         "\nA: bConfigurationValue=1\nA: bNumConfigurations=1\n" + ids + "H: descriptors=" + hex + "\n\n";
}

} // namespace

std::vector<std::uint8_t> Descriptors(std::uint16_t vendorId, std::uint16_t productId,
                                      std::uint8_t interfaceClass, std::uint16_t maxPacket) {
  std::vector<std::uint8_t> d = {18, 1};
  Put16(d, 0x0200);
  d.insert(d.end(), {0, 0, 0, 64});
  Put16(d, vendorId);
  Put16(d, productId);
  Put16(d, 0x0100);
  d.insert(d.end(), {1, 2, 0, 1});
  d.insert(d.end(), {9, 2});
  // Total length of the configuration: its own 9 bytes, 9 for the interface and 7 for each of two
  // endpoints, 32 in all. It must change along with the blocks added below.
  Put16(d, 9 + 9 + 2 * 7);
  d.insert(d.end(), {1, 1, 0, 0xC0, 1});
  // Still-image subclass 1, protocol 1 (the picture transfer protocol's numbers).
  d.insert(d.end(), {9, 4, 0, 0, 2, interfaceClass, 1, 1, 0});
  for (std::uint8_t address : {kInEndpoint, kOutEndpoint}) {
    d.insert(d.end(), {7, 5, address, 2});
    Put16(d, maxPacket);
    d.push_back(0);
  }
  return d;
}

void AdoptDescriptors(const std::vector<std::uint8_t>& d, GadgetConfig& config) {
  config.descriptors = d;
  // Both ids are stored low byte first, so 34 12 reads as 0x1234. A block too short for a device
  // descriptor leaves the configured ids alone.
  if (d.size() >= 18) {
    config.vendorId = static_cast<std::uint16_t>(d[8] | (d[9] << 8));
    config.productId = static_cast<std::uint16_t>(d[10] | (d[11] << 8));
  }
  constexpr std::uint8_t kEndpoint = 5;
  constexpr std::uint8_t kBulkAttributes = 2;
  // Steps from one descriptor to the next by its length byte. A length below 2 ends the walk,
  // since a zero would keep it in place forever.
  for (std::size_t at = 18; at + 2 <= d.size() && d[at] >= 2; at += d[at]) {
    if (d[at + 1] == kEndpoint && d[at] >= 7 && at + 7 <= d.size() && (d[at + 3] & 3) == kBulkAttributes) {
      // The low 11 bits hold the packet size, so 00 02 gives 512. A size below 8 keeps the
      // configured one, and the search ends at this endpoint either way.
      const auto size = static_cast<std::uint16_t>(d[at + 4] | ((d[at + 5] & 0x07) << 8));
      if (size >= 8) {
        config.maxPacket = size;
      }
      return;
    }
  }
}

std::string DeviceSysPath(int port) {
  return std::string(kHubSysPath) + "/" + std::to_string(kBus) + "-" + std::to_string(port);
}

std::string DeviceRecord(int deviceNumber, int port, std::uint16_t vendorId, std::uint16_t productId,
                         const std::vector<std::uint8_t>& descriptors, std::uint16_t maxPacket) {
  return Record(DeviceSysPath(port), deviceNumber, vendorId, productId, descriptors,
                maxPacket >= 512 ? "480" : "12");
}

std::string RootHubRecord() {
  std::vector<std::uint8_t> d = {18,   1,    0x00, 0x02, 9,    0, 1, 64, 0x6b,
                                 0x1d, 0x02, 0x00, 0x00, 0x06, 3, 2, 1,  1};
  const std::vector<std::uint8_t> config = {9, 2, 25, 0, 1, 1, 0, 0xE0, 0, 9, 4, 0, 0,
                                            1, 9, 0,  0, 0, 7, 5, 0x81, 3, 4, 0, 12};
  // The 25 in the configuration's length field is 9 + 9 + 7, the bytes appended here.
  d.insert(d.end(), config.begin(), config.end());
  return Record(kHubSysPath, 1, 0x1d6b, 0x0002, d, "480");
}

std::string NodeName(int deviceNumber) {
  char node[32];
  std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", kBus, deviceNumber);
  return node;
}

} // namespace sim::usb
