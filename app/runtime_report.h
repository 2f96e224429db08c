#pragma once

#include "platform/types.h"

#include <cstdio>

// An unusable runtime folder otherwise shows only as a scanner that is not
// connected or in use: say once, on the error stream and in the error log,
// which folder it is and what is wrong with it. True when there was a problem.
bool ReportUnusableRuntimeDir(const char* program, platform::HMODULE logModule, std::FILE* errors);

// /ErrLog asked for a log that cannot be written (no folder for it, a file
// that cannot be opened): say so once on the error stream. At start-up
// `check` looks first; afterwards only what a lost line found is told. True
// when it was told now.
bool ReportUnwritableErrorLog(const char* program, platform::HMODULE logModule, bool check,
                              std::FILE* errors);
