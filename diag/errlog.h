#pragma once

#include "platform/types.h"

// The error log beside a module's file: <folder>/<base>.log, switched by
// [ErrorLog] Enable in <folder>/<base>.ini (missing means on), held at about
// 100 KB by dropping the oldest lines. Log module -1 turns every call into a
// no-op. No call reports a failure, and every call leaves the thread's
// last-error value as it found it.

// Formats a text of at most 255 characters and writes it stamped.
void ErrLog_Printf(platform::HMODULE module, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes "[#yyyy/mm/dd hh:mm:ss.mmm]" followed by the text (the line holds at most 255 characters).
void ErrLog_PutStamped(platform::HMODULE module, const char* text);
// Writes the line unchanged, ended by CR LF.
void ErrLog_PutLine(platform::HMODULE module, const char* line);
