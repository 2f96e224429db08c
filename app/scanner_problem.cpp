/*
 * Turns a failed open, or a scanner that is not the expected one, into a ScannerProblem, and
 * renders that as a word, as fields for scripts and as a log line. The builders fill only the
 * members their kind uses, and the renderers choose by kind. A new kind therefore has to be
 * handled in Word and LogLine, and in Fields too when it has members of its own.
 * DescribeOpenFailure starts from a status and the transport's account of the last open, and hands
 * over to BeingUpdated or Claimed where they fit.
 */
#include "app/scanner_problem.h"

#include "device/info.h"
#include "platform/device_holders.h"
#include "platform/device_node.h"
#include "platform/last_error.h"
#include "resources/texts.h"
#include "transport/discovery.h"
#include "transport/vendor_id.h"

#include <cstdio>

const char* ScannerProblem::Word() const {
  switch (kind) {
  case Kind::kOtherVendor:
    return "other-vendor";
  case Kind::kNoAccess:
    return "no-access";
  // The word differs from the kind's name; it is the one UseWord gives for a scanner in use.
  case Kind::kClaimed:
    return "in-use";
  case Kind::kUnknownDevice:
    return "unknown-device";
  case Kind::kOtherScanner:
    return "other-scanner";
  case Kind::kBeingUpdated:
    return "being-updated";
  case Kind::kIdentityUnchecked:
    return "identity-unchecked";
  case Kind::kNone:
    break;
  }
  return "";
}

std::vector<std::pair<std::string, std::string>> ScannerProblem::Fields() const {
  if (kind == Kind::kNone) {
    return {};
  }
  std::vector<std::pair<std::string, std::string>> fields{{"problem", Word()}, {"device", path}};
  if (kind == Kind::kOtherVendor) {
    fields.emplace_back("vendor", tqcommio::FormatId(vendorId));
  } else if (kind == Kind::kNoAccess) {
    fields.emplace_back("node", node);
  } else if (kind == Kind::kOtherScanner) {
    fields.emplace_back("model", model);
    fields.emplace_back("serial", serial);
  } else if (kind == Kind::kClaimed) {
    // An unknown holder or driver is left out rather than sent empty, so a script can take the
    // key's presence to mean that it is known.
    if (!holders.empty()) {
      fields.emplace_back("holders", holders);
    }
    if (!driver.empty()) {
      fields.emplace_back("driver", driver);
    }
  } else if (kind == Kind::kIdentityUnchecked) {
    fields.emplace_back("firmware1", fate1);
    fields.emplace_back("firmware2", fate2);
  }
  if (!text.empty()) {
    fields.emplace_back("hint", text);
  }
  return fields;
}

namespace {

// " (GetLastError=0x00000005)": what the system said, so that support can
// tell a permission from a device held elsewhere.
std::string SystemError(std::uint32_t error) {
  // The text has 17 characters before the digits, eight digits and a bracket: 26, or 27 with the
  // terminator, so 32 bytes hold any 32-bit code.
  char text[32];
  std::snprintf(text, sizeof text, " (GetLastError=0x%08x)", static_cast<unsigned>(error));
  return text;
}

} // namespace

std::string ScannerProblem::LogLine() const {
  // The path last: a long one is cut at the line's end.
  switch (kind) {
  case Kind::kOtherVendor:
    return "other vendor: vendor id " + tqcommio::FormatId(vendorId) + " found, the setting is " +
           tqcommio::FormatId(TqCommIo_VendorId()) + ", at " + path;
  case Kind::kNoAccess:
    return "no access: " + node + " cannot be opened" + SystemError(systemError) + ", at " + path;
  case Kind::kClaimed: {
    // Each part brings its own "; ", so either may be missing. Holders "scan (pid 12)" and driver
    // "abc" give "; open in scan (pid 12); driver abc".
    std::string by;
    if (!holders.empty()) {
      by += "; open in " + holders;
    }
    if (!driver.empty()) {
      by += "; driver " + driver;
    }
    return "in use: held by another program or a driver" + SystemError(systemError) + by + ", at " + path;
  }
  case Kind::kUnknownDevice:
    return "no such scanner: " + path;
  case Kind::kOtherScanner:
    return "other scanner: model " + model + " serial " + serial + ", at " + path;
  case Kind::kBeingUpdated:
    return "being updated: another copy of the tool holds the scanner's lock, at " + path;
  case Kind::kIdentityUnchecked:
    return "identity unchecked after a restart: firmware 1 " + fate1 + ", firmware 2 " + fate2 + ", at " +
           path;
  case Kind::kNone:
    break;
  }
  return {};
}

ScannerProblem DescribeOpenFailure(TqStatus status) {
  ScannerProblem problem;
  // The details are an extra to the status. If gathering them throws, the caller gets an empty
  // problem (kNone) instead of an exception in the middle of its error handling.
  try {
    const tqcommio::OpenProblem last = tqcommio::LastOpenProblem();
    // An execute error alone does not prove missing rights; the recorded open must have been
    // refused as well.
    if (status == TQIO_STS_EXECUTE_ERR && last.accessDenied()) {
      problem.kind = ScannerProblem::Kind::kNoAccess;
      problem.path = last.path;
      problem.node = platform::DeviceNodeOf(last.path);
      problem.systemError = last.error;
      problem.text = texts::Fill(platform::kAccessByUdevRule ? texts::hint::kNoAccessUdev
                                                             : texts::hint::kNoAccessAdministrator,
                                 {problem.path, problem.node});
    } else if (status == TQIO_STS_USED_DEVICE && last.beingUpdated()) {
      // Tested before heldElsewhere, so a scanner locked by another copy of the tool is reported
      // as such, without a search for holders.
      problem = BeingUpdated(last.path);
    } else if (status == TQIO_STS_USED_DEVICE && last.heldElsewhere()) {
      problem = Claimed(last.path, platform::FindDeviceHolders(last.path));
      // Claimed is given only the path and the holders, so the system's code is added afterwards;
      // assigning its result replaces the whole problem.
      problem.systemError = last.error;
    } else if (status == TQIO_STS_NONE_DEVICE) {
      // No device matched, so look for one that is attached under another vendor id. The first
      // such candidate is reported and the rest are ignored; with none, the problem stays kNone.
      for (const tqcommio::Candidate& candidate : tqcommio::FindCandidates()) {
        if (!candidate.vendorMatches) {
          problem.kind = ScannerProblem::Kind::kOtherVendor;
          problem.path = candidate.path;
          problem.vendorId = candidate.vendorId;
          problem.text =
              texts::Fill(texts::hint::kOtherVendor, {candidate.path, tqcommio::FormatId(candidate.vendorId),
                                                      tqcommio::FormatId(TqCommIo_VendorId())});
          break;
        }
      }
    }
  } catch (...) {
    return {};
  }
  return problem;
}

ScannerProblem Claimed(const std::string& path, const platform::DeviceHolders& holders) {
  ScannerProblem problem;
  problem.kind = ScannerProblem::Kind::kClaimed;
  problem.path = path;
  // Two holders come out as "a (pid 1), b (pid 2)": the comma is added only once there is
  // something before it.
  for (const platform::DeviceHolder& p : holders.processes) {
    problem.holders +=
        (problem.holders.empty() ? "" : ", ") + p.name + " (pid " + std::to_string(p.pid) + ")";
  }
  problem.driver = holders.driver;
  problem.text = texts::Fill(texts::hint::kClaimed, {problem.path});
  // The hint gets its second sentence only when a process or a driver is known.
  if (!holders.empty()) {
    std::string who = problem.holders;
    if (!problem.driver.empty()) {
      // The separator belongs between processes and driver, so a driver without processes starts
      // the text.
      who += (who.empty() ? "" : texts::hint::kHolderSeparator) +
             texts::Fill(texts::hint::kHolderDriver, {problem.driver});
    }
    problem.text += texts::Fill(texts::hint::kClaimedBy, {who});
  }
  return problem;
}

ScannerProblem BeingUpdated(const std::string& path) {
  ScannerProblem problem;
  problem.kind = ScannerProblem::Kind::kBeingUpdated;
  problem.path = path;
  problem.text = texts::Fill(texts::hint::kBeingUpdated, {path});
  return problem;
}

ScannerProblem UnknownDevice(const std::string& asked) {
  ScannerProblem problem;
  problem.kind = ScannerProblem::Kind::kUnknownDevice;
  problem.path = asked;
  problem.text = texts::Fill(texts::hint::kUnknownDevice, {asked});
  return problem;
}

// Leaves `text` empty, so Fields gives no hint for this kind.
ScannerProblem OtherScannerFound(const std::string& path, const TQ_DV_INFO& found) {
  ScannerProblem problem;
  problem.kind = ScannerProblem::Kind::kOtherScanner;
  problem.path = path;
  // These strings come from the device and go on into the log line and the script fields, hence
  // only as PrintableField returns them.
  problem.model = PrintableField(found.szModelName, sizeof found.szModelName);
  problem.serial = PrintableField(found.szSerialNo, sizeof found.szSerialNo);
  return problem;
}

// Both fates are copied into strings and must not be null. No hint text is set here either.
ScannerProblem IdentityUnchecked(const std::string& path, const char* fate1, const char* fate2) {
  ScannerProblem problem;
  problem.kind = ScannerProblem::Kind::kIdentityUnchecked;
  problem.path = path;
  problem.fate1 = fate1;
  problem.fate2 = fate2;
  return problem;
}
