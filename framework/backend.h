#pragma once

#include "framework/message_box.h"
#include "framework/ui_change.h"
#include "platform/signal_hold.h"
#include "resources/outcome.h"
#include "resources/run_account.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CDialog;

// What a save-file dialog offers: its title, the folder it opens in, the
// name it proposes and the one kind of file it saves ("*.zip").
struct SaveFileAsk {
  std::string title;
  std::string folder;
  std::string name;
  std::string filterName;
  std::string pattern;
};

// While it lives, the end of the user's session (shutdown, restart, logoff)
// is held off, with a reason shown for it where the system shows one.
class SessionEndHold {
public:
  virtual ~SessionEndHold() = default;
  // Why the session's end is not held off; empty while it is.
  virtual std::string failure() const = 0;
};

// A signal that asked the program to end while a run wrote to the scanner,
// held until the writing ended.
struct HeldEnding {
  platform::HeldSignal signal; // takes effect when it acts or goes away
  std::string said;            // the last line's words for it: "Ctrl+C で終了"
};

// What draws the dialogs: real windows (Qt), a terminal, or a recorder for
// tests. One backend is current per process (BackendScope); CDialog::DoModal
// uses it, and it draws the message boxes too (MessageBoxSink::Show, always
// called on the thread of the owner's dialog when the owner is a live one).
class UiBackend : public MessageBoxSink {
public:
  // Dialog thread: a modal run begins. Make the window with the controls as
  // dlg.State() holds them (not shown yet). False: no window (DoModal gives -1).
  virtual bool CreateDialogWindow(CDialog& dlg) = 0;
  // Dialog thread, while the window exists: one change, already in dlg.State().
  virtual void ControlChanged(CDialog& dlg, const UiChange& change) = 0;
  // Dialog thread, after OnInitDialog: show the window and run until
  // dlg.IsModalEnded(). Meanwhile run the calls of other threads
  // (dlg.RunPendingCalls()) whenever Wake says there are some.
  virtual void RunModalLoop(CDialog& dlg) = 0;
  // Any thread, with the dialog's call queue locked: calls are waiting or the
  // dialog was ended; get the loop to look at dlg soon. Must not block or
  // call back into the dialog.
  virtual void Wake(CDialog& dlg) = 0;
  // Dialog thread: the window goes away (after the modal loop).
  virtual void DestroyDialogWindow(CDialog& dlg) = 0;
  // Any thread, while dlg's window exists: holds off the end of the session
  // until the hold goes, `title` and `reason` shown for it; `onRefused` is
  // called (on a thread of the backend's) each time the system's query is
  // answered "not now". Default: a hidden window of the process's own
  // (platform::ShutdownBlock), for backends whose dialogs are no windows of
  // the system's.
  virtual std::unique_ptr<SessionEndHold> HoldSessionEnd(CDialog& dlg, const std::string& title,
                                                         const std::string& reason,
                                                         std::function<void()> onRefused);
  // Any thread: the user started the program again; bring the window that
  // takes the user's input (a box, else the dialog) to the front. Must not
  // block. Default: nothing (a terminal cannot be brought forward).
  virtual void BringToFront() {}
  // Worker thread: a worker that dlg started has returned `result`, which
  // means `outcome`, before the dialog may end. Default: not reported.
  virtual void WorkerEnded(CDialog& dlg, std::uint32_t result, tq::Outcome outcome) {
    (void)dlg;
    (void)result;
    (void)outcome;
  }
  // Dialog thread, while dlg's window exists: the application told what
  // happened as a value (a phase of its run, the scanner it read, what its
  // status line means), in order with dlg's changes. Default: nothing, the
  // controls show it.
  virtual void Told(CDialog& dlg, const tq::News& news) {
    (void)dlg;
    (void)news;
  }
  // Whether the backend tells news that the dialog would otherwise put in a
  // box of its own (tq::EarlierWrite) in its own words (a terminal's line).
  // Default: no, the dialog shows the box.
  virtual bool TellsNewsItself() const { return false; }
  // Dialog thread, while dlg's window exists: asks the user where to save a
  // file, the dialog its owner. The path chosen (UTF-8), or nothing when the
  // user cancelled. Default: nothing, a backend without a file dialog.
  virtual std::optional<std::string> AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) {
    (void)dlg;
    (void)ask;
    return std::nullopt;
  }
  // What the backend can tell of itself for a problem report, such as its
  // toolkit's version ("qt", "6.4.2"). Default: nothing.
  virtual std::vector<std::pair<std::string, std::string>> Facts() const { return {}; }
  // Worker thread: the run has stopped writing with a signal held. Default:
  // it takes effect at once. A front end that has the run's ending still to
  // tell keeps it until it has told it.
  virtual void EndWhenTold(HeldEnding ending) { ending.signal.Act(); }
};

// The backend in use (nullptr: none, dialogs fail to open).
UiBackend* CurrentBackend() noexcept;

// Tells the backend in use that dlg's worker returned `result`.
inline void NotifyWorkerEnded(CDialog& dlg, std::uint32_t result, tq::Outcome outcome) {
  if (UiBackend* backend = CurrentBackend()) {
    backend->WorkerEnded(dlg, result, outcome);
  }
}

// Any thread: tells the backend in use, on dlg's thread (see Told).
void Tell(CDialog& dlg, const tq::News& news);

// Whether the backend in use tells such news itself (see TellsNewsItself).
inline bool BackendTellsNewsItself() {
  const UiBackend* backend = CurrentBackend();
  return backend != nullptr && backend->TellsNewsItself();
}

// Through the backend in use; the default hold without one.
std::unique_ptr<SessionEndHold> HoldSessionEnd(CDialog& dlg, const std::string& title,
                                               const std::string& reason, std::function<void()> onRefused);

// Makes a backend current and its message boxes the process's for its
// lifetime; restores the previous ones afterwards.
class BackendScope {
public:
  explicit BackendScope(UiBackend& backend) noexcept;
  ~BackendScope();
  BackendScope(const BackendScope&) = delete;
  BackendScope& operator=(const BackendScope&) = delete;

private:
  UiBackend* previous_;
  MessageBoxSink* previousSink_;
};
