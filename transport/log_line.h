#pragma once

#include "diag/status.h"

// The transport's error log lines: "%-32s:Status=0x%08x:GetLastError=0x%08x"
// with the operation name, the status and the thread's last-error value.
namespace tqcommio {

void LogStatus(const char* operation, TqStatus status);

// Logs every status but the quiet ones (IsQuietStatus).
void ApplyErrorLineRule(const char* operation, TqStatus status);

} // namespace tqcommio
