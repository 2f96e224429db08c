#pragma once

#include "platform/path_separator.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>

// What each backend tells the runtime folder's common code.
namespace platform {

// What is wrong with a folder, for every reader: `reason` in English for the
// developer tools and the log, the kind and its facts for a person's text.
enum class DirFaultKind : std::uint8_t {
  kNone,
  kCannotCreate,  // facts: the system's message
  kCannotExamine, // facts: the system's message
  kSymbolicLink,
  kNotFolder,
  kOtherOwner,   // facts: the owner's user id, then ours
  kOthersWrite,  // facts: the mode ("0777")
  kUnresolvable, // facts: the system's message
};

struct DirFault {
  DWORD error = 0;
  std::string reason; // "it is a symbolic link"
  DirFaultKind kind = DirFaultKind::kNone;
  std::string fact, otherFact;
};

// The folder the settings and the system choose, as given.
std::string ChosenRuntimeDir();
// Makes the folder if missing and checks that it is safe to use; what is
// wrong with it otherwise.
std::optional<DirFault> CheckSafeDir(const std::string& path);
// The absolute, canonical form of an existing folder, or what kept it.
std::optional<std::string> CanonicalDir(const std::string& path, DirFault* fault);

} // namespace platform
