#include "app/write_guard.h"

#include "app/program_name.h"
#include "diag/errlog.h"
#include "platform/terminal.h"
#include "resources/texts.h"

#include <cstdio>
#include <ostream>

namespace {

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

CWriteGuard::CWriteGuard(platform::HMODULE logModule)
    : signals_([logModule, program = ProgramName()](int signal) { TellHeld(logModule, program, signal); }),
      inhibitor_(ProgramName(), kInhibitReason) {
  if (!inhibitor_.held()) {
    ErrLog_Printf(logModule, "DownloadThread - no inhibitor lock: %s", inhibitor_.failure().c_str());
  }
}

std::string CWriteGuard::ProgramName() {
  return OwnProgramName();
}
