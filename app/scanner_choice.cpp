/*
 * Settles which attached scanner a request means. The request is tried as a device path, then as a
 * port, then as a serial number, so that the tests that need only path strings come before the one
 * that has to query devices. The result carries a path when one scanner was settled on and a list
 * when several remain. Candidates are looked up afresh on each call, so nothing is remembered
 * between calls.
 */
#include "app/scanner_choice.h"

#include "transport/discovery.h"
#include "transport/vendor_id.h"

#include <algorithm>
#include <string_view>

namespace {

std::vector<tqcommio::Candidate> MatchingCandidates() {
  std::vector<tqcommio::Candidate> found = tqcommio::FindCandidates();
  std::erase_if(found, [](const tqcommio::Candidate& c) { return !c.vendorMatches; });
  return found;
}

ScannerChoice Chosen(std::string path) {
  ScannerChoice choice;
  choice.kind = ScannerChoice::Kind::kChosen;
  choice.path = std::move(path);
  return choice;
}

ScannerChoice Unknown() {
  ScannerChoice choice;
  choice.kind = ScannerChoice::Kind::kUnknown;
  return choice;
}

// The scanners that carry the serial number: read-only inquiries of each.
ScannerChoice BySerial(const std::string& serial) {
  std::vector<ListedScanner> listed = ListScanners();
  std::erase_if(listed, [&](const ListedScanner& entry) { return !HasSerial(entry, serial); });
  if (listed.empty()) {
    return Unknown();
  }
  if (listed.size() == 1) {
    return Chosen(listed.front().device.path);
  }
  ScannerChoice choice;
  choice.kind = ScannerChoice::Kind::kAmbiguous;
  choice.scanners = std::move(listed);
  return choice;
}

} // namespace

// For a path ending in "#1-2#{...}" the brace part is dropped and the search repeated, which gives
// "1-2". A path with no '#' left gives an empty port.
std::string PortOfPath(const std::string& path) {
  std::string_view rest = path;
  std::size_t hash = rest.rfind('#');
  // A Windows interface path ends in its class's {GUID}, the same for all.
  if (hash != std::string_view::npos && rest.substr(hash + 1).starts_with('{')) {
    rest = rest.substr(0, hash);
    hash = rest.rfind('#');
  }
  return hash == std::string_view::npos ? std::string() : std::string(rest.substr(hash + 1));
}

ScannerChoice ChooseScanner(const std::optional<std::string>& asked, bool refuseSeveral) {
  const std::vector<tqcommio::Candidate> candidates = MatchingCandidates();
  if (!asked) {
    // The default choice is kFirst with an empty path; it is returned even when nothing is
    // attached, so it does not promise a scanner.
    if (!refuseSeveral || candidates.size() < 2) {
      return {};
    }
    ScannerChoice choice;
    choice.kind = ScannerChoice::Kind::kSeveral;
    for (const tqcommio::Candidate& candidate : candidates) {
      choice.scanners.push_back(ListScanner(candidate));
    }
    return choice;
  }
  // A request that carries ids is taken as a full path and must equal an attached one exactly; it
  // does not fall through to the port or serial tests.
  if (tqcommio::IdsInPath(*asked)) {
    const bool there = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const tqcommio::Candidate& c) { return c.path == *asked; });
    return there ? Chosen(*asked) : Unknown();
  }
  // A port names one device; should it name several, none is taken.
  std::vector<tqcommio::Candidate> atPort = candidates;
  // The whole port is compared, so "1-2" does not match a scanner at "1-2.1".
  std::erase_if(atPort, [&](const tqcommio::Candidate& c) { return PortOfPath(c.path) != *asked; });
  if (atPort.size() == 1) {
    return Chosen(atPort.front().path);
  }
  if (atPort.size() > 1) {
    ScannerChoice choice;
    choice.kind = ScannerChoice::Kind::kAmbiguous;
    for (const tqcommio::Candidate& candidate : atPort) {
      choice.scanners.push_back(ListScanner(candidate));
    }
    return choice;
  }
  // Reached only when no port matched, so a serial number that equals a port in use is taken as
  // that port.
  return BySerial(*asked);
}

std::size_t OtherScannersAttached(const std::string& path) {
  // A path that is not among the candidates excludes nothing, and the count is then all of them.
  const std::vector<tqcommio::Candidate> candidates = MatchingCandidates();
  return static_cast<std::size_t>(std::count_if(
      candidates.begin(), candidates.end(), [&](const tqcommio::Candidate& c) { return c.path != path; }));
}
