/*
 * Keeps one last-error value for each thread, ERROR_SUCCESS until that thread sets another.
 */
#include "platform/last_error.h"

namespace platform {

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() noexcept {
  return t_lastError;
}

void SetLastError(DWORD value) noexcept {
  t_lastError = value;
}

} // namespace platform
