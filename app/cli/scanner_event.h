#pragma once

#include "device/info.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The console tool's `scanner` event (docs/json-events.md): a scanner the
// tool found. Its common members say where it is and, once it answered, what
// it is: path, vendor, product, then model, serial, fw1-version, fw1-sum,
// fw2-version and fw2-sum. A use of the event adds its own members after
// them, each a name and its JSON value as written.
struct ScannerEventFacts {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  const TQ_DV_INFO* info = nullptr; // the scanner's answers; nullptr: none
};

using JsonMembers = std::vector<std::pair<std::string, std::string>>;

std::string ScannerEvent(const ScannerEventFacts& facts, const JsonMembers& more = {});

// A fixed-width field of the device information record as a JSON string:
// up to its first NUL, trailing blanks kept.
std::string JsonField(const char* field, std::size_t size);
