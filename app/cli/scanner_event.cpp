/*
 * Builds the scanner event as one JSON object by appending in a fixed order: where the device is,
 * its answers if there are any, then the caller's extra members.
 */
#include "app/cli/scanner_event.h"

#include "framework/console/text.h"
#include "transport/vendor_id.h"

#include <cstring>
#include <string_view>

// Bounded by size, since a full field has no NUL to stop at.
std::string JsonField(const char* field, std::size_t size) {
  return console::JsonString(std::string_view(field, strnlen(field, size)));
}

std::string ScannerEvent(const ScannerEventFacts& facts, const JsonMembers& more) {
  std::string line = "{\"event\":\"scanner\",\"path\":" + console::JsonString(facts.path) + ",\"vendor\":\"" +
                     tqcommio::FormatId(facts.vendorId) + "\",\"product\":\"" +
                     tqcommio::FormatId(facts.productId) + "\"";
  // Without a record the six members are absent, not empty, so a reader can tell silence from a
  // blank answer.
  if (facts.info != nullptr) {
    const TQ_DV_INFO& i = *facts.info;
    const std::pair<const char*, std::string> fields[] = {
        {"model", JsonField(i.szModelName, sizeof i.szModelName)},
        {"serial", JsonField(i.szSerialNo, sizeof i.szSerialNo)},
        {"fw1-version", JsonField(i.szFw1Version, sizeof i.szFw1Version)},
        {"fw1-sum", JsonField(i.szFw1Sum, sizeof i.szFw1Sum)},
        {"fw2-version", JsonField(i.szFw2Version, sizeof i.szFw2Version)},
        {"fw2-sum", JsonField(i.szFw2Sum, sizeof i.szFw2Sum)},
    };
    for (const auto& [name, value] : fields) {
      line += std::string(",\"") + name + "\":" + value;
    }
  }
  for (const auto& [name, value] : more) {
    // The name is quoted here but the value is inserted untouched, so it must already be valid
    // JSON.
    line += "," + console::JsonString(name) + ":" + value;
  }
  return line + "}";
}
