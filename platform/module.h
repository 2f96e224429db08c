#pragma once

#include "platform/types.h"

#include <string>

// Module file names: which file a module handle stands for. The running
// executable is module 0 and also the application's instance handle; tests map
// a module of their own to a path in their temp folder so that the log files
// that lie beside the module land there.
namespace platform {

// The application's instance handle (never 0 or -1).
HMODULE InstanceHandle() noexcept;

// Writes the module's full file name (NUL-terminated, cut to size - 1) into
// buffer; returns its length, or 0 with the last-error value set on failure.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) noexcept;

// Maps a module to a file path (an empty path removes the mapping). A mapping
// of the instance handle or of 0 overrides the executable's own path.
void MapModulePath(HMODULE module, const std::string& path);

} // namespace platform
