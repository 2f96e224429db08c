#pragma once

#include "platform/types.h"

// Reads an integer from an INI settings file: [section] then key=value.
// A missing file, section or key, or an empty value, gives the default; a
// value that does not start with a number gives 0. Section and key names
// match in any case; the first matching key wins. Only the file's first
// 64 KiB are read: whatever its size, a look costs no more than that.
namespace platform {

unsigned GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                               const char* fileName) noexcept;

} // namespace platform
