#pragma once

#include <cstdint>

// The handful of Windows scalar types that the rest of the tool is written
// against. Nothing here knows the operating system.
namespace platform {

using DWORD = std::uint32_t;
using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A module handle names an executable or library whose file gives the folder
// and base name of the error log. -1 switches logging off; 0 is the running
// executable.
using HMODULE = std::intptr_t;
inline constexpr HMODULE kNoModule = -1;
inline constexpr HMODULE kSelfModule = 0;

} // namespace platform

// printf-style checking of a function's format: C99 formats everywhere (the
// Windows build uses the C99 printf of its runtime, not the system's).
#if defined(_WIN32)
#define TQ_PRINTF_FORMAT(formatArg, firstArg) __attribute__((format(gnu_printf, formatArg, firstArg)))
#else
#define TQ_PRINTF_FORMAT(formatArg, firstArg) __attribute__((format(printf, formatArg, firstArg)))
#endif
