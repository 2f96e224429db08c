#pragma once

#include "diag/status.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the tool can say about a scanner that could not be used, beyond its
// status: a device of another vendor id, a node without access, an interface
// another program or a driver holds. Told in a box of its own after the
// status's box, in the error log and, on the console, in the result.
struct ScannerProblem {
  enum class Kind : std::uint8_t {
    kNone,
    kOtherVendor,
    kNoAccess,
    kClaimed,
    kUnknownDevice,
    kOtherScanner,
    kBeingUpdated,
    kIdentityUnchecked
  };
  Kind kind = Kind::kNone;
  std::string path;           // the device's path (kUnknownDevice: as it was asked for)
  std::string node;           // kNoAccess: the device node
  std::uint16_t vendorId = 0; // kOtherVendor: the vendor id found
  std::string model, serial;  // kOtherScanner: the scanner found at the port
  // kClaimed, where the system tells: who has the node open ("name (pid N)",
  // joined by ", ") and the driver bound to the interface.
  std::string holders, driver;
  // kNoAccess, kClaimed: the system's code of the refused open, for the log.
  std::uint32_t systemError = 0;
  std::string fate1, fate2; // kIdentityUnchecked: what became of each firmware (update::FateWord)
  std::string text;         // for a person (none for kOtherScanner: the run's box said it)

  explicit operator bool() const { return kind != Kind::kNone; }
  // "other-vendor", "no-access", "in-use", "unknown-device", "other-scanner",
  // "being-updated", "identity-unchecked"; "" for none.
  const char* Word() const;
  // The result event's members for scripts: problem, device, then node,
  // vendor, model and serial, or holders and driver (those known), then hint
  // (the text) when there is one.
  std::vector<std::pair<std::string, std::string>> Fields() const;
  // The error log's line, without the routine's name.
  std::string LogLine() const;
};

// Why the open that ended with the status found no usable scanner, when the
// transport can tell (tqcommio::LastOpenProblem, tqcommio::FindCandidates).
ScannerProblem DescribeOpenFailure(TqStatus status);

// A scanner whose interface another program or a driver holds, with who,
// as far as the system tells.
namespace platform {
struct DeviceHolders;
}
ScannerProblem Claimed(const std::string& path, const platform::DeviceHolders& holders);

// A scanner whose lock another copy of the tool holds (its port's at the
// open, its serial number's after the first inquiry).
ScannerProblem BeingUpdated(const std::string& path);

// A scanner asked for with --device that is not attached.
ScannerProblem UnknownDevice(const std::string& asked);

// Another scanner that answered at the port after a restart.
struct TQ_DV_INFO;
ScannerProblem OtherScannerFound(const std::string& path, const TQ_DV_INFO& found);

// The scanner that came back at the port after a restart could not be asked
// who it is; what became of each firmware, as words.
ScannerProblem IdentityUnchecked(const std::string& path, const char* fate1, const char* fate2);
