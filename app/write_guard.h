#pragma once

#include "framework/backend.h"
#include "platform/signal_hold.h"
#include "platform/sleep_inhibitor.h"
#include "platform/types.h"
#include "update/run_user.h"

#include <optional>
#include <string>

// What keeps a confirmed update from being broken by accident while the
// scanner is written, from the user's OK until the scanner has answered the
// run's last command: the signals that would end the program are held (the
// first one is told once on standard error and in the error log), and the
// system is asked not to sleep or shut down (without a login manager one
// error-log line says so). On Windows the end of the session (shutdown,
// logoff) is held off too, by the dialog's window or, on a console, by a
// hidden window of the program's own. Everything it holds ends with it,
// before any box at the end of the run waits for a person.
class CWriteGuard final : public update::RunGuard {
public:
  CWriteGuard(platform::HMODULE logModule, CDialog& dialog);
  // The end of the writing: the session and the inhibitor go, the signals act
  // as usual again, and a signal held meanwhile goes to the front end, which
  // lets it take effect once it has told how the run ended.
  ~CWriteGuard() override;

  // What the inhibitor lock is asked for with.
  static constexpr char kInhibitReason[] = "updating the scanner's firmware";

  // The program's file name without folder and extension: "rv38-update-cli".
  static std::string ProgramName();

private:
  platform::SignalHold signals_;
  std::optional<platform::SleepInhibitor> inhibitor_;
  std::unique_ptr<SessionEndHold> session_;
};

// What a person calls a signal: "Ctrl+C が押されました" at the moment it is
// held, "Ctrl+C で終了" in the last line.
std::string HeldSignalWords(int signal);
std::string EndingSignalWords(int signal);
