#pragma once

#include "framework/backend.h"
#include "framework/cdialog.h"
#include "framework/dialog_state.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A backend without windows, for tests. It records every window and control
// change and every message box in an event log, answers message boxes from a
// script, and lets a test act as the user through a driver that runs inside
// each dialog's modal loop (on the dialog's thread).

struct HeadlessEvent {
  enum class Kind : std::uint8_t {
    Open,       // a dialog's window was made (text: its caption)
    Change,     // change: one window or control change
    Input,      // text: what the user did ("click 1001", "key Enter", "close")
    MessageBox, // text, caption, type, answer, owner
    Destroy,    // the dialog's window went away (value: the modal result)
    Front,      // the program was asked to come to the front (any thread)
    Told,       // news: what the application told as a value (text: its description)
    SaveFile,   // a save-file dialog: caption its title, text the path it proposed, answerPath the answer
  };
  Kind kind;
  unsigned dialog = 0; // template id of the dialog concerned (0: a box without owner)
  UiChange change;     // Change
  std::string text;
  std::string caption;                   // MessageBox
  unsigned type = 0;                     // MessageBox: MB_ flags
  int answer = 0;                        // MessageBox
  int owner = -1;                        // MessageBox: owner's control id (0: the dialog), -1: no owner
  int value = 0;                         // Destroy
  tq::News news{};                       // Told
  std::optional<std::string> answerPath; // SaveFile: the path chosen, nothing: cancelled

  std::string Describe() const;
};

class HeadlessBackend;

// A test's hands on a running dialog; valid inside its driver only.
class HeadlessDialog {
public:
  HeadlessDialog(HeadlessBackend& backend, CDialog& dialog) noexcept : backend_(backend), dialog_(dialog) {}

  CDialog& dialog() noexcept { return dialog_; }
  const DialogState& state() const noexcept { return dialog_.State(); }

  // The user clicks a push button; false when it is missing, disabled or hidden.
  bool Click(int id);
  void Key(DialogKey key);
  // The window's close box; false when Close is greyed or removed.
  bool Close();
  // The user chooses an item of the system menu; false when it is missing or greyed.
  bool SysCommand(UINT id);

  // Runs the calls of other threads until pred() holds or the dialog ends
  // (pred is checked after each call and whenever the queue is quiet); false
  // when it did not hold by the real-time backstop `limit`.
  bool RunUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool RunUntilEnded(std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool Ended() const noexcept { return dialog_.IsModalEnded(); }

  // The control's current state (the window for id 0); fails the test-side
  // expectation by returning an empty state for a missing id.
  const ControlState& Control(int id) const;
  std::string Text(int id) const { return Control(id).text; }
  bool Enabled(int id) const { return Control(id).enabled; }
  bool Visible(int id) const { return Control(id).visible; }
  int Pos(int id) const { return Control(id).pos; }
  int Focus() const noexcept { return state().focus; }
  SysMenuClose CloseItem() const noexcept { return state().close; }

private:
  HeadlessBackend& backend_;
  CDialog& dialog_;
};

class HeadlessBackend final : public UiBackend {
public:
  using Driver = std::function<void(HeadlessDialog&)>;

  HeadlessBackend();
  ~HeadlessBackend() override;

  // The next run of the dialog with this template id is driven by `driver`
  // (drivers for one id are used in turn). A dialog without a driver is sent
  // Esc; if that does not end it, it is ended with -1, as is a dialog that its
  // driver leaves open (recorded as Input "abandoned").
  void Drive(unsigned templateId, Driver driver);

  // An OK box always answers IDOK and takes no queued answer; any other box
  // takes the queued answers in turn, then the default (IDOK unless set).
  void AnswerNext(int answer);
  void SetDefaultAnswer(int answer);
  // The answers of the save-file dialogs in turn (nothing: cancelled); once
  // they are used up, every one is cancelled.
  void AnswerSaveFile(std::optional<std::string> path);

  std::vector<HeadlessEvent> Events() const;
  std::vector<HeadlessEvent> Events(HeadlessEvent::Kind kind) const;
  // The changes of one kind for one control, in order (control -1: any).
  std::vector<UiChange> Changes(ChangeKind kind, int control = -1) const;
  std::vector<HeadlessEvent> MessageBoxes() const { return Events(HeadlessEvent::Kind::MessageBox); }
  // What the application told, in order.
  std::vector<tq::News> News() const;
  void ClearEvents();
  // The whole log, one event a line (for failure messages).
  std::string Dump() const;
  // How the last run of that dialog left its window, once destroyed.
  std::optional<DialogState> LastState(unsigned templateId) const;

  // UiBackend
  bool CreateDialogWindow(CDialog& dlg) override;
  void ControlChanged(CDialog& dlg, const UiChange& change) override;
  void RunModalLoop(CDialog& dlg) override;
  void Wake(CDialog& dlg) override;
  void DestroyDialogWindow(CDialog& dlg) override;
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override;
  void BringToFront() override;
  void Told(CDialog& dlg, const tq::News& news) override;
  std::optional<std::string> AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) override;
  std::vector<std::pair<std::string, std::string>> Facts() const override;

private:
  friend class HeadlessDialog;
  void Record(HeadlessEvent event);

  mutable std::mutex lock_;
  std::vector<HeadlessEvent> events_;
  std::map<unsigned, std::deque<Driver>> drivers_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> savePaths_;
  int defaultAnswer_ = IDOK;
  std::map<unsigned, DialogState> last_;
};
