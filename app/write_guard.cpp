#include "app/write_guard.h"

#include "app/program_name.h"
#include "diag/errlog.h"
#include "framework/backend.h"
#include "platform/terminal.h"
#include "resources/texts.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>

namespace {

struct SignalWords {
  platform::SignalKind kind;
  const char* held;  // "{1}": the signal's name
  const char* ended; // the same
};

constexpr SignalWords kWords[] = {
    {platform::SignalKind::Interrupt, texts::console::kHeldCtrlC, texts::console::kEndedCtrlC},
    {platform::SignalKind::Break, texts::console::kHeldCtrlBreak, texts::console::kEndedCtrlBreak},
    {platform::SignalKind::Quit, texts::console::kHeldCtrlBackslash, ""}, // dropped: never ends a run
    {platform::SignalKind::Hangup, texts::console::kHeldHangup, texts::console::kEndedHangup},
    {platform::SignalKind::Terminate, texts::console::kHeldTerminate, texts::console::kEndedTerminate},
    {platform::SignalKind::Stop, texts::console::kHeldCtrlZ, ""}, // stops, never ends a run
    {platform::SignalKind::Other, texts::console::kHeldOther, texts::console::kEndedOther},
};

const SignalWords& WordsOf(int signal) {
  const platform::SignalKind kind = platform::KindOf(signal);
  // Only Ctrl+Z is a key; a background program's own stops are named.
  if (kind == platform::SignalKind::Stop && platform::SignalName(signal) != "SIGTSTP") {
    return kWords[std::size(kWords) - 1];
  }
  for (const SignalWords& words : kWords) {
    if (words.kind == kind) {
      return words;
    }
  }
  return kWords[std::size(kWords) - 1];
}

// Told once, on the hold's own thread: the user learns that the key or the
// closed terminal did not go unnoticed, the log that it came.
void TellHeld(platform::HMODULE logModule, const std::string& program, int signal) {
  const platform::SignalKind kind = platform::KindOf(signal);
  const char* notice = kind == platform::SignalKind::Quit   ? texts::console::kHeldIgnored
                       : kind == platform::SignalKind::Stop ? texts::console::kHeldStop
                                                            : texts::console::kHeld;
  // On a line of its own: a progress bar may be drawn in place on the terminal.
  platform::TextStream(platform::StdStream::Err)
      << texts::Fill(notice, {program, HeldSignalWords(signal)}) << std::flush;
  ErrLog_Printf(logModule, "DownloadThread - %s held until the update has ended",
                platform::SignalName(signal).c_str());
}

} // namespace

std::string HeldSignalWords(int signal) {
  return texts::Fill(WordsOf(signal).held, {platform::SignalName(signal)});
}

std::string EndingSignalWords(int signal) {
  return texts::Fill(WordsOf(signal).ended, {platform::SignalName(signal)});
}

CWriteGuard::CWriteGuard(platform::HMODULE logModule, CDialog& dialog)
    : signals_([logModule, program = ProgramName()](int signal) { TellHeld(logModule, program, signal); }),
      session_(HoldSessionEnd(dialog, texts::kToolCaption, texts::run::kSessionEndHeld,
                              [logModule, told = std::make_shared<std::atomic<bool>>(false)] {
                                if (!told->exchange(true)) {
                                  ErrLog_Printf(logModule,
                                                "DownloadThread - end of the session held off until the "
                                                "update has ended");
                                }
                              })) {
  inhibitor_.emplace(ProgramName(), kInhibitReason);
  if (!inhibitor_->held()) {
    ErrLog_Printf(logModule, "DownloadThread - no inhibitor lock: %s", inhibitor_->failure().c_str());
  }
  if (const std::string failure = session_->failure(); !failure.empty()) {
    ErrLog_Printf(logModule, "DownloadThread - end of the session not held off: %s", failure.c_str());
  }
}

CWriteGuard::~CWriteGuard() {
  session_.reset();
  inhibitor_.reset();
  platform::HeldSignal held = signals_.End();
  if (!held) {
    return;
  }
  std::string said = EndingSignalWords(held.signal());
  HeldEnding ending{std::move(held), std::move(said)};
  if (UiBackend* backend = CurrentBackend()) {
    backend->EndWhenTold(std::move(ending));
  }
  // Without a front end it took effect when `ending` went away.
}

std::string CWriteGuard::ProgramName() {
  return OwnProgramName();
}
