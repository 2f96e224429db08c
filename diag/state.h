#pragma once

#include "diag/status.h"
#include "platform/context_slot.h"
#include "platform/types.h"

#include <mutex>
#include <string>
#include <vector>

// Where a module's error-log lines go, worked out at its first line: the
// settings file is read once per context, not for every line.
struct LogTarget {
  platform::HMODULE module = 0;
  std::string moduleFile; // the module's file when this was worked out
  bool enabled = false;   // [ErrorLog] Enable is not 0
  std::string path;       // the log file; empty when there is no place for it
};

// The diagnostics' share of a context: the status-name buffer and the error
// log's targets and first problem.
struct DiagState {
  char statusName[kStatusNameSize] = {};

  // Guards what follows, and writes one log line (the trim included) at a time.
  std::mutex logLock;
  std::vector<LogTarget> logTargets;
  // Why a line could not be written, the first time it happened, and whether
  // someone has told it.
  std::string logProblem;
  bool logProblemTold = false;
};

platform::ContextSlot<DiagState>& DiagSlot() noexcept;
