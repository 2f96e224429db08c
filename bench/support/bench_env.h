#pragma once

#include "app/context.h"
#include "app/session_recording.h"
#include "platform/types.h"

#include <optional>
#include <string>

namespace tq::bench {

// A private folder that serves as TQ_RUNTIME_DIR for the benchmark's
// lifetime, with a context of its own. With the error log on, the log module
// stands for <folder>/rv38-update.exe, so its lines go to
// <folder>/rv38-update.log; off, the module is -1. The exchange is recorded
// as the programs record it, into <folder>/state (XDG_STATE_HOME).
class BenchEnv {
public:
  explicit BenchEnv(bool errorLog = false);
  ~BenchEnv();
  BenchEnv(const BenchEnv&) = delete;
  BenchEnv& operator=(const BenchEnv&) = delete;

  const std::string& folder() const { return folder_; }
  std::string logPath() const { return folder_ + "/rv38-update.log"; }
  platform::HMODULE logModule() const { return module_; }

private:
  std::string folder_;
  std::string savedRuntimeDir_;
  bool hadRuntimeDir_ = false;
  std::string savedStateHome_;
  bool hadStateHome_ = false;
  platform::HMODULE module_;
  std::optional<Context> context_;
  std::optional<SessionRecording> recording_;
};

} // namespace tq::bench
