/*
 * Writes transport statuses to the error log; the last-error value is read during the call, so log
 * before another system call changes it.
 */
#include "transport/log_line.h"

#include "diag/errlog.h"
#include "platform/last_error.h"
#include "transport/tqcommio.h"

namespace tqcommio {

void LogStatus(const char* operation, TqStatus status) {
  ErrLog_Printf(TqCommIo_LogModule(), "%-32s:Status=0x%08x:GetLastError=0x%08x", operation, status,
                platform::GetLastError());
}

void ApplyErrorLineRule(const char* operation, TqStatus status) {
  if (!IsQuietStatus(status)) {
    LogStatus(operation, status);
  }
}

} // namespace tqcommio
