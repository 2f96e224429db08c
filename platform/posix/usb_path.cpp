/*
 * Translates between a device location and its path text, and chooses the still-image interface
 * and bulk endpoints from descriptor data, without touching a device. Parsing consumes a string
 * view from the front through small Take helpers and stops at the first mismatch, accepting one
 * spelling per location so that paths can be compared as text.
 */
#include "platform/device_usb.h"

#include <charconv>
#include <cstdio>

namespace platform::usb {

namespace {

constexpr std::size_t kMaxPorts = 7; // USB allows hubs seven tiers deep

// Takes exactly four lower-case hex digits from the front of text.
bool TakeHex4(std::string_view& text, std::uint16_t* value) {
  if (text.size() < 4) {
    return false;
  }
  unsigned v = 0;
  for (char c : text.substr(0, 4)) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    // "00ab" runs through 0, 0, 10 and ends at 10 * 16 + 11 = 171.
    v = v * 16 + d;
  }
  *value = static_cast<std::uint16_t>(v);
  text.remove_prefix(4);
  return true;
}

// Takes a decimal number 1..255 without leading zeros.
bool TakeByte(std::string_view& text, std::uint8_t* value) {
  if (text.empty() || text.front() == '0') {
    return false;
  }
  unsigned v = 0;
  // Stops at the first non-digit: "2.3" yields 2 and leaves ".3" for the caller. No digit at all,
  // or a number too large for unsigned, comes back as an error in ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || v > 255) {
    return false;
  }
  *value = static_cast<std::uint8_t>(v);
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool TakeLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) {
    return false;
  }
  text.remove_prefix(literal.size());
  return true;
}

bool IsBulk(const EndpointInfo& e) {
  // The low two bits hold the transfer type, 2 being bulk; the higher bits are masked off.
  return (e.attributes & 0x03) == 0x02;
}
bool IsIn(const EndpointInfo& e) {
  // Bit 7 is the direction: 0x81 is an IN endpoint, 0x02 an OUT endpoint.
  return (e.address & 0x80) != 0;
}

} // namespace

std::string FormatUsbPath(const UsbLocation& location) {
  // The longest head, with a three-digit bus, is 26 characters and the terminator.
  char head[40];
  std::snprintf(head, sizeof head, "usb#vid_%04x&pid_%04x#%u-", location.vendorId, location.productId,
                static_cast<unsigned>(location.bus));
  std::string path = head;
  for (std::size_t i = 0; i < location.ports.size(); ++i) {
    if (i > 0) {
      path += '.';
    }
    path += std::to_string(location.ports[i]);
  }
  return path;
}

std::optional<UsbLocation> ParseUsbPath(std::string_view path) {
  UsbLocation loc;
  if (!TakeLiteral(path, "usb#vid_") || !TakeHex4(path, &loc.vendorId) || !TakeLiteral(path, "&pid_") ||
      !TakeHex4(path, &loc.productId) || !TakeLiteral(path, "#") || !TakeByte(path, &loc.bus) ||
      !TakeLiteral(path, "-")) {
    return std::nullopt;
  }
  for (;;) {
    std::uint8_t port = 0;
    // At least one port is required, and an eighth is refused. A trailing dot fails too, because
    // TakeByte then finds empty text.
    if (loc.ports.size() == kMaxPorts || !TakeByte(path, &port)) {
      return std::nullopt;
    }
    loc.ports.push_back(port);
    if (path.empty()) {
      return loc;
    }
    if (!TakeLiteral(path, ".")) {
      return std::nullopt;
    }
  }
}

std::optional<BulkEndpoints> SelectBulkEndpoints(const InterfaceInfo& interface) {
  const EndpointInfo* in = nullptr;
  const EndpointInfo* out = nullptr;
  for (const auto& e : interface.endpoints) {
    if (!IsBulk(e)) {
      continue;
    }
    // The first bulk endpoint of each direction wins; later ones are ignored.
    if (IsIn(e) && !in) {
      in = &e;
    } else if (!IsIn(e) && !out) {
      out = &e;
    }
  }
  if (!in || !out) {
    return std::nullopt;
  }
  return BulkEndpoints{in->address, out->address, in->maxPacketSize};
}

std::optional<StillImageChoice> SelectStillImageInterface(const std::vector<InterfaceInfo>& interfaces) {
  for (const auto& i : interfaces) {
    if (i.interfaceClass != kStillImageClass) {
      continue;
    }
    // An entry of the right class that lacks either bulk direction is passed over, and the search
    // goes on to the next interface or alternate setting.
    if (auto eps = SelectBulkEndpoints(i)) {
      return StillImageChoice{i.number, i.alternateSetting, *eps};
    }
  }
  return std::nullopt;
}

// Checks the class alone, not the endpoints, so a listed device can still be refused by
// SelectStillImageInterface when it is opened.
bool HasStillImageInterface(const std::vector<InterfaceInfo>& interfaces) {
  for (const auto& i : interfaces) {
    if (i.interfaceClass == kStillImageClass) {
      return true;
    }
  }
  return false;
}

} // namespace platform::usb
