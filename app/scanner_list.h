#pragma once

#include "device/info.h"
#include "diag/status.h"
#include "transport/discovery.h"

#include <cstdint>
#include <string>
#include <vector>

// Every attached device of the scanner's product (3005, a still-image
// interface), whatever its vendor, and what the tool can do with each. Those
// of the vendor id in effect are opened one at a time, as any open does
// (in-use mutexes honoured, a held scanner tried for a second), asked for
// their device information and closed again; nothing is written to any.
struct ListedScanner {
  enum class Use : std::uint8_t {
    kUsable,
    kOtherVendor,
    kNoAccess,
    kInUse,
    kOtherModel,
    kNoAnswer,
    kWriting
  };
  tqcommio::Candidate device;
  Use use = Use::kUsable;
  TQ_DV_INFO info{};     // as read, when the scanner answered
  bool answered = false; // info holds its answers
  bool updateNeeded = false;
  TqStatus status = 0; // of the open or the inquiry that failed
  std::string node;    // kNoAccess: the device node

  bool usable() const { return use == Use::kUsable; }
};

std::vector<ListedScanner> ListScanners();
// The same for one device.
ListedScanner ListScanner(const tqcommio::Candidate& device);

// The usable scanner whose serial number (its blanks at the end ignored) is
// the text; nullptr when none is.
const ListedScanner* FindBySerial(const std::vector<ListedScanner>& scanners, const std::string& serial);
// Whether the scanner is usable and its serial number is the text (as above).
bool HasSerial(const ListedScanner& entry, const std::string& serial);

// The list's word for why a device cannot be used ("other-vendor", "no-access",
// "in-use", "other-model", "no-answer", "writing": another copy of the tool is
// updating it, so it was sent nothing); "" for a usable one.
const char* UseWord(ListedScanner::Use use);
