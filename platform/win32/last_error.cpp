#include "platform/last_error.h"

#include <windows.h>

namespace platform {

// The thread's own Win32 value, so a failed system call's error reaches the
// layers above unchanged.
DWORD GetLastError() noexcept {
  return static_cast<DWORD>(::GetLastError());
}

void SetLastError(DWORD value) noexcept {
  ::SetLastError(value);
}

} // namespace platform
