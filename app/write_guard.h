#pragma once

#include "framework/backend.h"
#include "platform/signal_hold.h"
#include "platform/sleep_inhibitor.h"
#include "platform/types.h"
#include "update/run_user.h"

#include <string>

// What keeps a confirmed update from being broken by accident, from the
// user's OK to the end of the run: the signals that would end the program are
// held (the first one is told once on standard error and in the error log),
// and the system is asked not to sleep or shut down while the scanner is
// written (without a login manager one error-log line says so). On Windows
// the end of the session (shutdown, logoff) is held off too, by the dialog's
// window or, on a console, by a hidden window of the program's own.
class CWriteGuard final : public update::RunGuard {
public:
  CWriteGuard(platform::HMODULE logModule, CDialog& dialog);

  // What the inhibitor lock is asked for with.
  static constexpr char kInhibitReason[] = "updating the scanner's firmware";

  // The program's file name without folder and extension: "rv38-update-cli".
  static std::string ProgramName();

private:
  platform::SignalHold signals_;
  platform::SleepInhibitor inhibitor_;
  std::unique_ptr<SessionEndHold> session_;
};
