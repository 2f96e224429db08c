#pragma once

#include "platform/types.h"

#include <cstdio>
#include <optional>
#include <string>

// An unusable runtime folder would otherwise show only as a scanner that is
// not connected or in use: say once, on the error stream and in the error
// log, which folder it is and what is wrong with it. The problem, when there
// was one.
std::optional<std::string> ReportUnusableRuntimeDir(const char* program, platform::HMODULE logModule,
                                                    std::FILE* errors);

// /ErrLog asked for a log that cannot be written (no folder for it, a file
// that cannot be opened): say so once on the error stream. At start-up
// `check` looks first; afterwards only what a lost line found is told. True
// when it was told now.
bool ReportUnwritableErrorLog(const char* program, platform::HMODULE logModule, bool check,
                              std::FILE* errors);
