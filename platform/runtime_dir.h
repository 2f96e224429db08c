#pragma once

#include "platform/runtime_dir_checks.h"

#include <initializer_list>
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

// What keeps the runtime folder, or one of the named sub-folders, from being
// used, as one line naming the folder and the reason ("runtime folder /x
// cannot be used: it is a symbolic link"); nothing when all are usable.
// Missing folders are created, as by the calls above.
std::optional<std::string> RuntimeDirProblem(std::initializer_list<const char*> subdirs);

// The same, as the folder and what is wrong with it, for a person's text.
struct RuntimeDirFault {
  std::string folder;
  DirFault fault;
};
std::optional<RuntimeDirFault> FindRuntimeDirFault(std::initializer_list<const char*> subdirs);

} // namespace platform
