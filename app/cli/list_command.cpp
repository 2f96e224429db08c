/*
 * Presents a finished vector of ListedScanner as text or as events, and works out how the listing
 * ended. WriteListText prints the vendor setting and the count, then the lines ListLines builds,
 * in which DeviceLines chooses what stands below a heading by the entry's use. WriteListEvents
 * goes over the same entries separately and writes one line for each. ListEnding only returns its
 * result, so telling the ending is left to the caller.
 */
#include "app/cli/list_command.h"

#include "app/scanner_facts.h"
#include "framework/console/run_events.h"
#include "framework/console/text.h"
#include "resources/texts.h"
#include "transport/tqcommio.h"
#include "transport/vendor_id.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr char kIndent[] = "    ";

// The fields have a fixed width and may be full, without a NUL; strnlen then stops at size instead
// of reading into the next field. An 8-byte field holding "AB" and a NUL gives two characters.
std::string Field(const char* field, std::size_t size) {
  return console::TerminalText(std::string_view(field, strnlen(field, size)));
}

// What a person reads about one device below its heading.
std::vector<std::string> DeviceLines(const ListedScanner& entry) {
  // Only the usable and other-model cases read this record; the others rely on the entry's
  // remaining members.
  const TQ_DV_INFO& i = entry.info;
  switch (entry.use) {
  case ListedScanner::Use::kUsable:
    return {texts::Fill(texts::console::kListIdentity, {Field(i.szModelName, sizeof i.szModelName),
                                                        Field(i.szSerialNo, sizeof i.szSerialNo)}),
            texts::Fill(texts::console::kListFirmware1,
                        {Field(i.szFw1Version, sizeof i.szFw1Version), Field(i.szFw1Sum, sizeof i.szFw1Sum)}),
            texts::Fill(texts::console::kListFirmware2,
                        {Field(i.szFw2Version, sizeof i.szFw2Version), Field(i.szFw2Sum, sizeof i.szFw2Sum)}),
            entry.updateNeeded ? texts::console::kListUpdateNeeded : texts::console::kListUpToDate};
  case ListedScanner::Use::kOtherVendor:
    // The vendor id in effect comes first, then the device's own; the text's places depend on that
    // order.
    return {texts::Fill(texts::console::kListOtherVendor, {tqcommio::FormatId(TqCommIo_VendorId()),
                                                           tqcommio::FormatId(entry.device.vendorId)})};
  case ListedScanner::Use::kNoAccess:
    return {texts::Fill(texts::console::kListNoAccess, {entry.node})};
  case ListedScanner::Use::kInUse:
    return {texts::console::kListInUse};
  case ListedScanner::Use::kWriting:
    return {texts::console::kListWriting};
  case ListedScanner::Use::kOtherModel:
    return {texts::Fill(texts::console::kListOtherModel, {Field(i.szModelName, sizeof i.szModelName)})};
  case ListedScanner::Use::kNoAnswer: {
    char status[16];
    std::snprintf(status, sizeof status, "%08x", static_cast<unsigned>(entry.status));
    return {texts::Fill(texts::console::kListNoAnswer, {status})};
  }
  }
  // A use that no case handles gives no lines, which leaves the device with its heading alone.
  return {};
}

} // namespace

console::Ending ListEnding(const std::vector<ListedScanner>& list, const VendorSetting& setting) {
  // Only an empty list counts as no scanner. A list whose devices are all unusable still ends as
  // Listed.
  console::Ending ending{list.empty() ? console::Outcome::NoScanner : console::Outcome::Listed};
  ending.fields = {{"vendor-id", tqcommio::FormatId(setting.id)},
                   {"vendor-source", VendorSourceWord(setting.source)}};
  // The member is left out, not sent empty, when the setting names no file.
  if (!setting.file.empty()) {
    ending.fields.emplace_back("vendor-file", setting.file);
  }
  return ending;
}

void WriteListText(const std::vector<ListedScanner>& list, const VendorSetting& setting, std::ostream& out) {
  out << console::TerminalText(DescribeVendorSetting(setting)) << '\n';
  if (list.empty()) {
    out << texts::console::kListNone << '\n';
    return;
  }
  out << texts::Fill(texts::console::kListCount, {std::to_string(list.size())}) << '\n';
  for (const std::string& line : ListLines(list)) {
    out << line << '\n';
  }
  out << std::flush;
}

std::vector<std::string> ListLines(const std::vector<ListedScanner>& list) {
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < list.size(); ++n) {
    const ListedScanner& entry = list[n];
    // Numbering starts at 1 for the reader: list[0] is shown as device 1.
    lines.push_back(
        texts::Fill(texts::console::kListDevice,
                    {std::to_string(n + 1), console::TerminalText(entry.device.path),
                     tqcommio::FormatId(entry.device.vendorId), tqcommio::FormatId(entry.device.productId)}));
    // The indent is added here alone, so DeviceLines must return its lines without one.
    for (const std::string& line : DeviceLines(entry)) {
      lines.push_back(kIndent + line);
    }
  }
  return lines;
}

void WriteListEvents(const std::vector<ListedScanner>& list, std::ostream& out) {
  for (const ListedScanner& entry : list) {
    const bool usable = entry.usable();
    // Values are raw JSON: true and false stand bare, while a string has to be quoted with
    // JsonString first, as the problem word is below.
    console::JsonMembers more{{"vendor-matches", entry.device.vendorMatches ? "true" : "false"},
                              {"usable", usable ? "true" : "false"}};
    // Each event carries exactly one of the two: update-needed for a usable device, problem for
    // any other.
    if (usable) {
      more.emplace_back("update-needed", entry.updateNeeded ? "true" : "false");
    } else {
      more.emplace_back("problem", console::JsonString(UseWord(entry.use)));
    }
    // The record is handed over only for a usable device, so even one of another model, whose name
    // the text list shows, passes null here. The flush after each event lets a script at the other
    // end of a pipe read it at once.
    out << console::ScannerEvent(ScannerFactsOf(entry.device.path, entry.device.vendorId,
                                                entry.device.productId, usable ? &entry.info : nullptr),
                                 more)
        << '\n'
        << std::flush;
  }
}
