#pragma once

#include <string_view>

namespace platform {

// The separator the system writes into paths, and those it reads.
#if defined(_WIN32)
inline constexpr char kDirSeparator = '\\';
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr char kDirSeparator = '/';
inline constexpr std::string_view kPathSeparators = "/";
#endif

} // namespace platform
