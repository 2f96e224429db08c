#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tq::test {

// Builds recordings as docs/recordings.md lays them out, block by block, and
// lets a test spoil them: raw blocks, cut tails, wrong lengths.
class PcapngBuilder {
public:
  // A section header with these "key: value" comments, the usb interface
  // (0) and the events interface (1), microsecond time stamps.
  PcapngBuilder();

  // A bulk OUT transfer to the scanner at `us`: its submission and its
  // completion with that status.
  PcapngBuilder& Command(const std::string& bytes, std::int64_t us, int status = 0);
  // A bulk IN transfer completed at `us` with the bytes, or empty with a
  // failing status (-110 timed out, -19 unplugged, ...).
  PcapngBuilder& Answer(const std::string& bytes, std::int64_t us, int status = 0);
  // An event line ("open path=/dev/x", "close path=/dev/x", ...).
  PcapngBuilder& Event(const std::string& line, std::int64_t us);
  // The descriptors at open: two control transfers on endpoint 0.
  PcapngBuilder& Descriptors(const std::vector<std::uint8_t>& device, const std::vector<std::uint8_t>& config,
                             std::int64_t us);
  // One block of any type around the body, lengths right.
  PcapngBuilder& Block(std::uint32_t type, const std::string& body);
  // Bytes as they are.
  PcapngBuilder& Raw(const std::string& bytes);

  const std::string& bytes() const { return bytes_; }
  // Writes the file; fails the test when it cannot.
  void Write(const std::string& path) const;

  // A section header block alone (for tests that build their own start).
  static std::string SectionHeader(const std::vector<std::string>& comments);
  // An enhanced packet block of interface `interface`.
  static std::string PacketBlock(std::uint32_t interface, std::int64_t us, const std::string& data,
                                 const std::string& comment = {});
  // The 64-byte usbmon header and the data.
  static std::string Urb(std::uint64_t id, char type, std::uint8_t transfer, std::uint8_t endpoint,
                         int status, const std::string& data, const std::string& setup = {});

private:
  std::string bytes_;
  std::uint64_t nextUrb_ = 0x1000;
};

// The device and configuration descriptors of a scanner with bulk endpoints
// of that packet size.
std::vector<std::uint8_t> TestDeviceDescriptor(std::uint16_t vendor, std::uint16_t product);
std::vector<std::uint8_t> TestConfigDescriptor(std::uint16_t maxPacket);

} // namespace tq::test
