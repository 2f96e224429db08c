#pragma once

#include "app/scanner_list.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which attached scanner a session opens. Asked for (--device, /Device:) by
// its device path, its port (what follows the path's last '#', "1-2") or its
// serial number; else the first one found. Finding out sends nothing but the
// inquiries of ListScanners, and only when a serial number must be read.
struct ScannerChoice {
  enum class Kind : std::uint8_t {
    kFirst,     // nothing asked for, and at most one attached (or several allowed)
    kChosen,    // the one at `path`
    kSeveral,   // nothing asked for, several attached, and that was refused
    kAmbiguous, // what was asked for names several: `scanners` holds them
    kUnknown,   // what was asked for names none
  };
  Kind kind = Kind::kFirst;
  std::string path;
  // kSeveral: every device of the vendor id in effect, as listed;
  // kAmbiguous: those that matched.
  std::vector<ListedScanner> scanners;
};

// What follows a device path's last '#' (its bus and ports on USB).
std::string PortOfPath(const std::string& path);

// The choice for what was asked. With `refuseSeveral`, several devices of the
// vendor id in effect (usable or not) and nothing asked for is kSeveral.
ScannerChoice ChooseScanner(const std::optional<std::string>& asked, bool refuseSeveral);

// How many devices of the vendor id in effect are attached besides the one at
// the path. Nothing is opened.
std::size_t OtherScannersAttached(const std::string& path);
