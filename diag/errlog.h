#pragma once

#include "platform/types.h"

#include <string>

// The error log of a module's file <folder>/<base>: <folder>/<base>.log when
// this user can write the folder, else <base>.log in the user's state folder
// (see platform/app_files.h); switched by [ErrorLog] Enable in <base>.ini,
// found by the same rule in the user's config folder (missing means on); held
// at about 100 KB by dropping the oldest lines. Only a regular file is read or
// written: a symbolic link, FIFO or device at either name is left alone. Log
// module -1 turns every call into a no-op. No call reports a failure, and
// every call leaves the thread's last-error value as it found it.

// Formats a text of at most 255 characters and writes it stamped.
void ErrLog_Printf(platform::HMODULE module, const char* format, ...) TQ_PRINTF_FORMAT(2, 3);
// Writes "[#yyyy/mm/dd hh:mm:ss.mmm]" followed by the text (the line holds at most 255 characters).
void ErrLog_PutStamped(platform::HMODULE module, const char* text);
// Writes the line unchanged, ended by CR LF.
void ErrLog_PutLine(platform::HMODULE module, const char* line);

// The log file that lines of the module go to; empty for module -1 or a
// module without a file name.
std::string ErrLog_FilePath(platform::HMODULE module);

// The log file and the settings file that a program file's module would use,
// whether or not it runs: the sibling program's, for a support bundle.
std::string ErrLog_FilePathOf(const std::string& programFile);
std::string ErrLog_SettingsPathOf(const std::string& programFile);

// The settings file is read at a module's first line (or check), once for the
// context; a change to it takes effect in the next run.

// Looks, without writing a line, whether lines of the module can be written
// (a log switched off, or module -1, is no problem) and returns
// ErrLog_Problem() afterwards.
std::string ErrLog_CheckPlace(platform::HMODULE module);
// Why lines could not be written, as the first lost line (or the check)
// found it: "<path>: permission denied", ...; empty while nothing was lost.
std::string ErrLog_Problem();
// True once, after a problem was found: whoever tells it asks first, so that
// it is told once.
bool ErrLog_TellProblemOnce();
