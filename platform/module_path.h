#pragma once

#include "platform/types.h"

#include <string>

namespace platform {

// The system's own file name of a module (the executable for 0 or the
// instance handle); false with the last-error value set when there is none.
// Each backend defines it.
bool SystemModulePath(HMODULE module, std::string* out);

} // namespace platform
