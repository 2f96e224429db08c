#pragma once

#include "resources/run_account.h"

#include <string>
#include <utility>
#include <vector>

// The JSON events that tell a run as values (docs/json-events.md).
namespace console {

// Members a use of an event adds: each a name and its JSON value as written.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

// The `scanner` event: path, vendor, product, then, once it answered, model,
// serial, fw1-version, fw1-sum, fw2-version and fw2-sum; then `more`.
std::string ScannerEvent(const tq::ScannerFacts& facts, const JsonMembers& more = {});

// The `phase` event: kind, firmware (not for the read-back), step, steps.
std::string PhaseEvent(const tq::RunPhase& phase);

// What a `progress` event adds within a phase: ,"phase":...,"firmware":...,"step":...
std::string PhaseMembers(const tq::RunPhase& phase);

} // namespace console
