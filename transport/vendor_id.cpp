/*
 * Finds the vendor and product ids in a device path and writes an id as text.
 */
#include "transport/vendor_id.h"

#include <cstdio>

namespace tqcommio {

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text at `at` starts with the lower-case literal, in any case.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view literal) {
  // Needs at <= text.size(), or the subtraction wraps; the loop bound in IdsInPath ensures it.
  if (text.size() - at < literal.size()) {
    return false;
  }
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (Lower(text[at + i]) != literal[i]) {
      return false;
    }
  }
  return true;
}

} // namespace

std::string FormatId(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
  return text;
}

std::optional<DeviceIds> IdsInPath(std::string_view path) {
  // "vid_" 4 digits "&pid_" 4 digits: 17 characters.
  constexpr std::size_t kLength = 17;
  for (std::size_t at = 0; at + kLength <= path.size(); ++at) {
    if (!StartsWithNoCase(path, at, "vid_") || !StartsWithNoCase(path, at + 8, "&pid_")) {
      continue;
    }
    // Counted from at: "vid_" 0 to 3, vendor digits 4 to 7, "&pid_" 8 to 12, product digits 13 to
    // 16. A candidate with a non-hex digit is passed over and the scan goes on.
    const auto vendor = ParseVendorId(path.substr(at + 4, 4));
    const auto product = ParseVendorId(path.substr(at + 13, 4));
    if (vendor && product) {
      return DeviceIds{*vendor, *product};
    }
  }
  return std::nullopt;
}

} // namespace tqcommio
