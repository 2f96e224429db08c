#pragma once

#include <istream>
#include <memory>

#include <windows.h>

namespace platform {

// The typed lines of a console's input handle as UTF-8 (see TextInput).
std::unique_ptr<std::istream> MakeConsoleInput(HANDLE console);

} // namespace platform
