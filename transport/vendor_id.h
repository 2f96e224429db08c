#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scanner maker's USB vendor id: four hex digits in the device paths'
// product pattern "vid_<vendor>&pid_<product>".
namespace tqcommio {

// "1a2b", "1A2B": the id. Nothing for anything but exactly four hex digits.
constexpr std::optional<std::uint16_t> ParseVendorId(std::string_view text) {
  if (text.size() != 4) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

// The build's vendor id, the last default of the setting.
inline constexpr std::uint16_t kBuildVendorId = *ParseVendorId(TQ_USB_VENDOR_ID);

// Four lower-case hex digits.
std::string FormatId(std::uint16_t id);

// The vendor and product ids that a device path names ("vid_xxxx&pid_yyyy",
// any letter case); nothing when it names none.
struct DeviceIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};
std::optional<DeviceIds> IdsInPath(std::string_view path);

} // namespace tqcommio
