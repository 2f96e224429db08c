#pragma once

#include "framework/backend.h"
#include "framework/console/console_view.h"
#include "framework/console/outcome.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class CDialog;

// The dialogs on a terminal. The backend plays the user: it answers the terms
// of use and the confirmation from its options (or asks on the terminal),
// presses the main dialog's start button when initialisation enabled it and
// its exit button once the run is over, and shows what the dialogs show,
// as JSON lines or as text.
namespace console {

struct ConsoleOptions {
  bool acceptTerms = false; // agree without showing the terms
  bool yes = false;         // OK at the confirmation
  bool json = false;        // JSON lines instead of text
};

struct ConsoleIo {
  std::ostream* out = nullptr; // events or the text form
  std::ostream* err = nullptr; // what a person reads while out carries JSON
  std::istream* in = nullptr;  // answers typed at the terminal
  bool inIsTerminal = false;   // without a terminal nobody is asked
  bool outIsTerminal = false;  // the progress bar is drawn in place
  // Columns of the terminal on out (nullptr or 0: unknown).
  std::function<std::size_t()> columns;
  // Shows a long text through a pager and returns once it is closed; false
  // when no pager could show it (then it is printed). Used only when out is
  // a terminal.
  std::function<bool(const std::string&)> page;
  // Where a question, and what it asks about, goes when someone is asked
  // (in is a terminal) and out is no terminal a person reads (a file, a
  // pipe, or JSON): the person's terminal; nullptr: err. Its columns.
  std::ostream* ask = nullptr;
  std::function<std::size_t()> askColumns;
};

// The dialog with the terms of use: IDOK agrees, IDCANCEL refuses.
struct AgreementRole {
  unsigned templateId = 0;
  int textId = 0; // the terms
};

// The main dialog.
struct MainRole {
  unsigned templateId = 0;
  int startId = 0;
  int exitId = 0;
  ViewLayout layout;
  // How the dialog's initialisation ended when it offered no run (read while
  // the dialog still exists). Without it such an ending counts as failed.
  std::function<Ending(const CDialog&)> initEnding;
  // More of how a run ended, for the result (Ending::fields); called on the
  // worker's thread once the run is over.
  std::function<std::vector<std::pair<std::string, std::string>>(const CDialog&)> runFields;
  // The image a run found damaged (Ending::image), at the same moment.
  std::function<std::optional<int>(const CDialog&)> runImage;
  // A signal ends the session before its run wrote anything: the dialog
  // closes its account of the session (its history entry).
  std::function<void(CDialog&)> interrupted;
};

// Exit status of the front end.
inline constexpr int kExitDone = 0;       // updated with result 0, or nothing to update
inline constexpr int kExitFailed = 1;     // initialisation or update failed, confirmation refused
inline constexpr int kExitNotStarted = 2; // ended before the main dialog

class ConsoleBackend final : public UiBackend {
public:
  ConsoleBackend(ConsoleOptions options, ConsoleIo io, AgreementRole agreement, MainRole main);
  ~ConsoleBackend() override;
  ConsoleBackend(const ConsoleBackend&) = delete;
  ConsoleBackend& operator=(const ConsoleBackend&) = delete;

  // How the session ended, once AfxWinMain has returned; its exit status.
  Ending SessionEnding() const;
  int ExitStatus() const;
  // Shows the ending (the result event, or the last line) once.
  void ReportEnding(const Ending& ending);
  // A signal held during the run takes effect now, once the ending has been
  // told: the program ends as it asks. Returns when there is none.
  void EndAsAsked();
  // The signal held during the run, 0 when none was.
  int HeldSignalNumber() const;
  // A signal came outside the writing: the session's ending is told now
  // (Outcome::Signalled when it had none yet; a run that wrote is waited
  // for), with the signal, and the program ends by it. Any thread.
  [[noreturn]] void EndBySignal(int signal, const std::string& said);
  // Called with the session's ending just before it is told, whichever tells
  // it (ReportEnding or EndBySignal). Set before AfxWinMain.
  void OnEnding(std::function<void(const Ending&)> hook);
  // Something the session tells beside the dialogs (any thread, any lock
  // held): `personLine` goes to standard error, `jsonEvent` (one line
  // without its end) to the output with --json, in order with the view's
  // next lines.
  void TellAside(std::string personLine, std::string jsonEvent);

  // UiBackend
  bool CreateDialogWindow(CDialog& dlg) override;
  void ControlChanged(CDialog& dlg, const UiChange& change) override;
  void RunModalLoop(CDialog& dlg) override;
  void Wake(CDialog& dlg) override;
  void DestroyDialogWindow(CDialog& dlg) override;
  void Told(CDialog& dlg, const tq::News& news) override;
  bool TellsNewsItself() const override { return true; }
  void WorkerEnded(CDialog& dlg, std::uint32_t result, Outcome outcome) override;
  void EndWhenTold(HeldEnding ending) override;
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override;

private:
  // Where a question goes: the asking view, else the main one.
  ConsoleView& Person() { return asking_ ? *asking_ : *view_; }
  void RunAgreement(CDialog& dlg);
  // Presses an agreement button and notes whether the terms were accepted.
  void Answer(CDialog& dlg, int button);
  // The terms on `view`: through the pager on a terminal out, else printed.
  void ShowTerms(ConsoleView& view, const std::string& title, const std::string& terms);
  void RunMain(CDialog& dlg);
  struct Choice {
    std::vector<std::string> words; // compared ignoring ASCII case and surrounding blanks
    int answer;
  };
  // Asks at the terminal until a choice is typed; an empty line gives
  // `enterAnswer` (the default button); nullopt when the input ends.
  std::optional<int> Ask(const std::string& prompt, const std::vector<Choice>& choices, int enterAnswer);
  bool IsMain(const CDialog& dlg) const;
  Ending SessionEndingLocked() const;
  // Writes what TellAside kept; lock_ held.
  void FlushAsidesLocked();

  const ConsoleOptions options_;
  const ConsoleIo io_;
  const AgreementRole agreement_;
  const MainRole main_;
  std::unique_ptr<ConsoleView> view_;
  // The questions, when they go elsewhere than view_ (see ConsoleIo::ask).
  std::unique_ptr<ConsoleView> asking_;

  std::function<void(const Ending&)> endingHook_;
  std::mutex asideLock_; // what TellAside keeps until the view's next lines
  std::vector<std::pair<std::string, std::string>> asides_;

  mutable std::mutex lock_; // the view and the outcome below
  std::condition_variable runEnded_;
  CDialog* mainDialog_ = nullptr;
  bool agreementRun_ = false;
  bool termsAccepted_ = false;
  bool mainOpened_ = false;
  bool prompting_ = false; // a question waits for its answer
  std::optional<Ending> initEnding_;
  bool runStarted_ = false;
  bool writing_ = false; // the run told a phase: it began writing to the scanner
  // How the main dialog's run ended, as its worker said.
  std::optional<Ending> runEnding_;
  // A signal held while the run wrote, kept until the ending has been told.
  std::optional<HeldEnding> held_;
};

} // namespace console
