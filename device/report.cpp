/*
 * Turns a status into a log line and returns it unchanged, so callers can report and return in one
 * expression. One path filters by status and family; the other always writes.
 */
#include "device/report.h"

#include "device/history.h"
#include "device/log_module.h"
#include "diag/errlog.h"
#include "platform/last_error.h"

namespace {

bool IsReportedFamily(TqStatus status) {
  const std::uint32_t family = StatusFamily(status);
  return family == kFamilyDevice || family == kFamilyScanner || family == kFamilyTransport;
}

void WriteStatusLine(TqStatus status, const char* operation, platform::DWORD lastError) {
  // Comes first because the line below prints the name from StatusNameBuffer().
  LookupStatusName(status);
  ErrLog_Printf(TqDv_LogModule(), "%-32s:Status=0x%08x(%s): GetLastError=0x%08x", operation ? operation : "",
                status, StatusNameBuffer(), lastError);
}

} // namespace

TqStatus TqDv_ReportStatus(TqStatus status, const char* operation, CommHistory* history) {
  if (IsQuietStatus(status) || !IsReportedFamily(status)) {
    return status;
  }
  // Taken before the history is written, so the status line shows the error as it stood on entry.
  const platform::DWORD lastError = platform::GetLastError();
  if (history != nullptr) {
    history->WriteOut(TqDv_LogModule());
  }
  WriteStatusLine(status, operation, lastError);
  return status;
}

TqStatus TqDv_ReportAlways(TqStatus status, const char* operation) {
  WriteStatusLine(status, operation, platform::GetLastError());
  return status;
}
