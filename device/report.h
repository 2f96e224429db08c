#pragma once

#include "diag/status.h"

class CommHistory;

// The device layer's status report. Writes at most one status line
//   "%-32s:Status=0x%08x(%s): GetLastError=0x%08x"
// under the device layer's log module and returns the status unchanged.
// 0, TQIO_STS_NONE_DEVICE and TQIO_STS_USED_DEVICE are silent; only the
// families 0x2031, 0x2001 and 0x2021 are written. With a history, the history
// is written out (and emptied) before the status line.
TqStatus TqDv_ReportStatus(TqStatus status, const char* operation, CommHistory* history = nullptr);

// The reports of an invalid handle, a null out-pointer and a failed handle
// creation: always one status line, no history.
TqStatus TqDv_ReportAlways(TqStatus status, const char* operation);
