/*
 * Finds the attached candidates and asks those with the vendor id in effect who they are. A
 * failure drops no device: its entry stays in the list with the reason in `use` and, after a
 * failed open or inquiry, the status. ListScanners passes each candidate to ListScanner, which
 * leaves opening and asking to Inquire. The serial number lookups work on finished entries and
 * touch no device.
 */
#include "app/scanner_list.h"

#include "device/tqdv.h"
#include "diag/messages.h"
#include "platform/device_node.h"
#include "platform/last_error.h"
#include "update/images.h"

#include <cstring>

namespace {

// The model name field's first 10 bytes, terminator included.
constexpr char kModel[10] = "RV-38T/LM";

// Why the open failed, for a person and a script.
ListedScanner::Use UseAfterFailedOpen(TqStatus status, ListedScanner& entry) {
  // Describes the latest open, so this has to run before another device is opened.
  const tqcommio::OpenProblem problem = tqcommio::LastOpenProblem();
  if (status == TQIO_STS_USED_DEVICE) {
    return problem.beingUpdated() ? ListedScanner::Use::kWriting : ListedScanner::Use::kInUse;
  }
  if (status == TQIO_STS_EXECUTE_ERR && problem.accessDenied()) {
    entry.node = platform::DeviceNodeOf(entry.device.path);
    return ListedScanner::Use::kNoAccess;
  }
  return ListedScanner::Use::kNoAnswer;
}

void Inquire(ListedScanner& entry) {
  TqStatus status = TQDV_STS_SUCCESS;
  {
    // Held only for the inquiry.
    TqDvConnection connection;
    status = TqDv_OpenSingleAt(connection, entry.device.path.c_str());
    if (status != TQDV_STS_SUCCESS) {
      entry.status = status;
      entry.use = UseAfterFailedOpen(status, entry);
      return;
    }
    status = FilterResponseStatus(TqDv_GetInfo(connection, &entry.info));
  }
  if (status != TQDV_STS_SUCCESS) {
    entry.status = status;
    entry.use = ListedScanner::Use::kNoAnswer;
    return;
  }
  // Set before the model is judged, so an entry of another model still carries its answers.
  entry.answered = true;
  // The terminator takes part in the comparison: a field holding "RV-38T/LM2" differs at the tenth
  // byte and counts as another model.
  if (std::memcmp(entry.info.szModelName, kModel, sizeof kModel) != 0) {
    entry.use = ListedScanner::Use::kOtherModel;
    return;
  }
  entry.use = ListedScanner::Use::kUsable;
  entry.updateNeeded = FirmwareNeedsUpdate(entry.info, 1) || FirmwareNeedsUpdate(entry.info, 2);
}

std::string_view TrimmedField(const char* field, std::size_t size) {
  // strnlen stops at the field's size, so a field filled to its last byte needs no terminator. The
  // view points into the caller's buffer.
  std::string_view text(field, strnlen(field, size));
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

} // namespace

ListedScanner ListScanner(const tqcommio::Candidate& device) {
  ListedScanner entry;
  entry.device = device;
  if (!device.vendorMatches) {
    entry.use = ListedScanner::Use::kOtherVendor;
  } else {
    Inquire(entry);
  }
  return entry;
}

std::vector<ListedScanner> ListScanners() {
  std::vector<ListedScanner> list;
  for (const tqcommio::Candidate& device : tqcommio::FindCandidates()) {
    list.push_back(ListScanner(device));
  }
  return list;
}

bool HasSerial(const ListedScanner& entry, const std::string& serial) {
  // Both sides are trimmed, so "A12" finds a field holding "A12  ".
  return entry.usable() && TrimmedField(entry.info.szSerialNo, sizeof entry.info.szSerialNo) ==
                               TrimmedField(serial.c_str(), serial.size());
}

// The first match wins. The pointer goes into the caller's vector and dies with it or when it
// reallocates.
const ListedScanner* FindBySerial(const std::vector<ListedScanner>& scanners, const std::string& serial) {
  for (const ListedScanner& entry : scanners) {
    if (HasSerial(entry, serial)) {
      return &entry;
    }
  }
  return nullptr;
}

const char* UseWord(ListedScanner::Use use) {
  switch (use) {
  case ListedScanner::Use::kUsable:
    return "";
  case ListedScanner::Use::kOtherVendor:
    return "other-vendor";
  case ListedScanner::Use::kNoAccess:
    return "no-access";
  case ListedScanner::Use::kInUse:
    return "in-use";
  case ListedScanner::Use::kOtherModel:
    return "other-model";
  case ListedScanner::Use::kNoAnswer:
    return "no-answer";
  case ListedScanner::Use::kWriting:
    return "writing";
  }
  return "";
}
