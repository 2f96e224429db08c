#pragma once

#include <optional>
#include <string>

// The runtime folder that programs of the scanner family share: named mutexes
// and user-space devices live below it. $TQ_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/tq, else /tmp/tq-<uid>; created 0700 when missing. A folder
// that another user owns, or that group or others can write, is not used.
namespace platform {

// The absolute, canonical folder, or nothing (with the last-error value set)
// when it cannot be made or is not safe.
std::optional<std::string> RuntimeDir();

// A sub-folder of the runtime folder ("mutex", "devices", "pipe"), created
// 0700 when missing, with the same safety rule.
std::optional<std::string> RuntimeSubdir(const char* name);

} // namespace platform
