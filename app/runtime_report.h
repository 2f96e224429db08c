#pragma once

#include "platform/types.h"

#include <cstdio>

// An unusable runtime folder otherwise shows only as a scanner that is not
// connected or in use: say once, on the error stream and in the error log,
// which folder it is and what is wrong with it. True when there was a problem.
bool ReportUnusableRuntimeDir(const char* program, platform::HMODULE logModule, std::FILE* errors);
