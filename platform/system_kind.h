#pragma once

namespace platform {

// Built for Windows: texts that speak the system's words (its folders, its
// console) pick their Windows form.
#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

} // namespace platform
