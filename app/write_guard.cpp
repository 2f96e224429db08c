#include "app/write_guard.h"

#include "diag/errlog.h"
#include "platform/module.h"
#include "platform/path_separator.h"
#include "platform/terminal.h"
#include "resources/texts.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>

namespace {

constexpr std::size_t kMaxPath = 4096;

// Told once, on the hold's own thread: the user learns that the key or the
// closed terminal did not go unnoticed, the log that it came.
void TellHeld(platform::HMODULE logModule, const std::string& program, int signal) {
  const char* name = platform::SignalName(signal);
  // On a line of its own: a progress bar may be drawn in place on the terminal.
  char line[512];
  std::snprintf(line, sizeof line, texts::console::kHeld, program.c_str(), name);
  platform::TextStream(platform::StdStream::Err) << line << std::flush;
  ErrLog_Printf(logModule, "DownloadThread - %s held until the update has ended", name);
}

} // namespace

CWriteGuard::CWriteGuard(platform::HMODULE logModule, CDialog& dialog)
    : signals_([logModule, program = ProgramName()](int signal) { TellHeld(logModule, program, signal); }),
      inhibitor_(ProgramName(), kInhibitReason),
      session_(HoldSessionEnd(dialog, texts::kToolCaption, texts::run::kSessionEndHeld,
                              [logModule, told = std::make_shared<std::atomic<bool>>(false)] {
                                if (!told->exchange(true)) {
                                  ErrLog_Printf(logModule,
                                                "DownloadThread - end of the session held off until the "
                                                "update has ended");
                                }
                              })) {
  if (!inhibitor_.held()) {
    ErrLog_Printf(logModule, "DownloadThread - no inhibitor lock: %s", inhibitor_.failure().c_str());
  }
  if (const std::string failure = session_->failure(); !failure.empty()) {
    ErrLog_Printf(logModule, "DownloadThread - end of the session not held off: %s", failure.c_str());
  }
}

std::string CWriteGuard::ProgramName() {
  char path[kMaxPath + 1] = {};
  const platform::DWORD n = platform::GetModuleFileNameA(platform::InstanceHandle(), path, sizeof path);
  std::string name(path, n);
  name = name.substr(name.find_last_of(platform::kPathSeparators) + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  return name.empty() ? "rv38-update" : name;
}
