#pragma once

#include <optional>
#include <string>

// The process's environment as the system keeps it, in UTF-16, given back as
// UTF-8 (Windows only): the C runtime's copy is in the ANSI code page, which
// cannot hold every folder name.
namespace platform {

// A variable's value; nothing when it is unset or empty.
std::optional<std::string> EnvironmentValue(const char* name);

} // namespace platform
