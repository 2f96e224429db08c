#pragma once

#include <string>

// The running program's file name without folder and extension:
// "rv38-update-cli" (or "rv38-update" when the system does not say).
std::string OwnProgramName();
