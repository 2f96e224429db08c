/*
 * Builds shared, immutable icons without decoding them; resource bytes are copied, so the caller's
 * buffer need not outlive the call, and callers must expect a null icon.
 */
#include "framework/icon.h"

#include "framework/win_types.h"

HICON LoadIcon(std::nullptr_t, int id) {
  switch (id) {
  case IDI_INFORMATION:
  case IDI_WARNING:
  case IDI_ERROR:
    return std::make_shared<const IconImage>(IconImage{IconImage::Source::System, id, {}});
  default:
    return nullptr;
  }
}

HICON LoadIconFromBytes(int id, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return nullptr;
  }
  return std::make_shared<const IconImage>(
      IconImage{IconImage::Source::Resource, id, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}
