#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Icons. An icon is an immutable value shared by whoever shows it; a backend
// draws it from its source: one of the system's icons, or the bytes of an
// icon resource (an .ico or .png file image).
struct IconImage {
  enum class Source : std::uint8_t { System, Resource };
  Source source;
  int id;                          // IDI_ value (System) or resource id (Resource)
  std::vector<std::uint8_t> bytes; // file image, Resource only
};
using HICON = std::shared_ptr<const IconImage>;

// A system icon (module nullptr, id IDI_...); nullptr for an unknown id.
HICON LoadIcon(std::nullptr_t module, int id);
// An icon from the bytes of icon resource `id`; nullptr when bytes is empty.
HICON LoadIconFromBytes(int id, std::span<const std::uint8_t> bytes);
