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
  if (status != TQDV_STS_SUCCESS && status != TQIO_STS_NONE_DEVICE && status != TQIO_STS_USED_DEVICE) {
    LogStatus(operation, status);
  }
}

} // namespace tqcommio
