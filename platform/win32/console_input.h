#pragma once

#include <istream>
#include <memory>

#include <windows.h>

namespace platform {

// Whether the handle is a console's (input or screen buffer).
bool IsConsole(HANDLE handle) noexcept;

// The typed lines of a console's input handle as UTF-8 (see TextInput).
std::unique_ptr<std::istream> MakeConsoleInput(HANDLE console);

} // namespace platform
