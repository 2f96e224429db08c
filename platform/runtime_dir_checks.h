#pragma once

#include "platform/path_separator.h"
#include "platform/types.h"

#include <optional>
#include <string>

// What each backend tells the runtime folder's common code.
namespace platform {

struct DirFault {
  DWORD error;
  std::string reason; // "it is a symbolic link"
};

// The folder the settings and the system choose, as given.
std::string ChosenRuntimeDir();
// Makes the folder if missing and checks that it is safe to use; what is
// wrong with it otherwise.
std::optional<DirFault> CheckSafeDir(const std::string& path);
// The absolute, canonical form of an existing folder, or what kept it.
std::optional<std::string> CanonicalDir(const std::string& path, DirFault* fault);

} // namespace platform
