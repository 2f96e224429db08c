#pragma once

#include "framework/backend.h"
#include "framework/console/console_view.h"

#include <chrono>
#include <cstdint>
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
  // The status line after an initialisation that found nothing to update.
  std::string nothingToDoStatus;
  // The status line after a good run (judged by it only when the worker's
  // result was not reported).
  std::string successStatus;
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

  // What the run came to, once AfxWinMain has returned.
  int ExitStatus() const;

  // UiBackend
  bool CreateDialogWindow(CDialog& dlg) override;
  void ControlChanged(CDialog& dlg, const UiChange& change) override;
  void RunModalLoop(CDialog& dlg) override;
  void Wake(CDialog& dlg) override;
  void DestroyDialogWindow(CDialog& dlg) override;
  void WorkerEnded(CDialog& dlg, std::uint32_t result) override;
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override;

private:
  void RunAgreement(CDialog& dlg);
  void RunMain(CDialog& dlg);
  struct Choice {
    std::vector<std::string> words; // compared ignoring ASCII case and surrounding blanks
    int answer;
  };
  // Asks at the terminal until a choice is typed; an empty line gives
  // `enterAnswer` (the default button); nullopt when the input ends.
  std::optional<int> Ask(const std::string& prompt, const std::vector<Choice>& choices, int enterAnswer);
  bool IsMain(const CDialog& dlg) const;

  const ConsoleOptions options_;
  const ConsoleIo io_;
  const AgreementRole agreement_;
  const MainRole main_;
  std::unique_ptr<ConsoleView> view_;

  mutable std::mutex lock_; // the view and the outcome below
  const CDialog* mainDialog_ = nullptr;
  bool mainOpened_ = false;
  bool runStarted_ = false;
  bool refused_ = false;
  std::optional<std::uint32_t> result_;
  std::string finalStatus_;
};

} // namespace console
