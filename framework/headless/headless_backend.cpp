/*
 * Stands in for a windowing backend: calls that would draw, ask or notify become entries in an
 * event log, and answers come from queues filled beforehand. RunModalLoop takes the next driver
 * for the dialog's template id and hands it a HeadlessDialog, whose input methods log the action
 * and then pass it to the dialog. RunUntil runs calls queued by other threads while a driver
 * waits. The log, the queues and the last states share one mutex, which is not held while a driver
 * runs, so drivers and dialogs can call back into the backend. Drivers and answers must be queued
 * before the dialog or box that takes them.
 */
#include "framework/headless/headless_backend.h"

#include "platform/real_time_wait.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace {

const char* KeyName(DialogKey key) {
  switch (key) {
  case DialogKey::Enter:
    return "Enter";
  case DialogKey::Escape:
    return "Escape";
  case DialogKey::AltF4:
    return "Alt+F4";
  case DialogKey::Space:
    return "Space";
  case DialogKey::Tab:
    return "Tab";
  case DialogKey::ShiftTab:
    return "Shift+Tab";
  }
  return "?";
}

// How often RunUntil looks at a predicate that no queued call announces:
// soon at first, then less and less often, so that a long wait (a whole
// download) does not wake the dialog's thread every few milliseconds while
// the worker hands each line over to the scanner. Queued calls end a wait at
// once.
constexpr std::chrono::milliseconds kFirstQuietCheck{1};
// Upper bound of the doubling in RunUntil: waits go 1, 2, 4 and so on up to 64 ms, then stay
// there.
constexpr std::chrono::milliseconds kLastQuietCheck{64};

// One line for a test's failure message.
std::string DescribeNews(const tq::News& news) {
  // The alternatives are tried in turn and the last one is taken with std::get, which throws if
  // tq::News gains an alternative that has no branch here.
  if (const auto* line = std::get_if<tq::StatusLine>(&news)) {
    return "status " + std::to_string(static_cast<int>(line->meaning)) + " \"" + line->text + "\"";
  }
  if (const auto* phase = std::get_if<tq::RunPhase>(&news)) {
    return std::string("phase ") + tq::PhaseWord(phase->kind) + " " + std::to_string(phase->firmware) + " " +
           std::to_string(phase->step) + "/" + std::to_string(phase->steps);
  }
  if (const auto* earlier = std::get_if<tq::EarlierWrite>(&news)) {
    return "earlier write " + earlier->serial + " " + earlier->outcome;
  }
  // Its serial number, the same whichever way the scanner is reached.
  const auto& read = std::get<tq::ScannerRead>(news);
  return std::string("scanner ") + tq::MomentWord(read.moment) + " " +
         (read.facts.answers ? read.facts.answers->serial : "");
}

} // namespace

// Every line starts with the template id, so an OK box without an owner reads like: [0] box
// owner=-1 type=0x0 "Title" "Text" -> 1.
std::string HeadlessEvent::Describe() const {
  std::string line = "[" + std::to_string(dialog) + "] ";
  switch (kind) {
  case Kind::Open:
    return line + "open \"" + text + "\"";
  case Kind::Change:
    // The leading :: is needed because this member function hides the free Describe that takes a
    // UiChange.
    return line + ::Describe(change);
  case Kind::Input:
    return line + "input " + text;
  case Kind::MessageBox: {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", type);
    return line + "box owner=" + std::to_string(owner) + " type=" + flags + " \"" + caption + "\" \"" + text +
           "\" -> " + std::to_string(answer);
  }
  case Kind::Destroy:
    return line + "destroy " + std::to_string(value);
  case Kind::Front:
    return line + "front";
  case Kind::Told:
    return line + "told " + text;
  case Kind::SaveFile:
    return line + "save-file \"" + caption + "\" \"" + text + "\" -> " +
           (answerPath ? "\"" + *answerPath + "\"" : std::string("cancel"));
  }
  return line;
}

// The input is logged before the dialog acts on it, so the changes it causes follow it in the log.
// A click that is refused is logged too.
bool HeadlessDialog::Click(int id) {
  backend_.Record(
      HeadlessEvent{HeadlessEvent::Kind::Input, dialog_.Template().id, {}, "click " + std::to_string(id)});
  return dialog_.ClickButton(id);
}

void HeadlessDialog::Key(DialogKey key) {
  backend_.Record(HeadlessEvent{
      HeadlessEvent::Kind::Input, dialog_.Template().id, {}, std::string("key ") + KeyName(key)});
  dialog_.PressKey(key);
}

bool HeadlessDialog::Close() {
  backend_.Record(HeadlessEvent{HeadlessEvent::Kind::Input, dialog_.Template().id, {}, "close"});
  return dialog_.RequestClose();
}

bool HeadlessDialog::SysCommand(UINT id) {
  backend_.Record(HeadlessEvent{
      HeadlessEvent::Kind::Input, dialog_.Template().id, {}, "sys-command " + std::to_string(id)});
  return dialog_.SysCommand(id);
}

bool HeadlessDialog::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const platform::RealTimeLimit deadline(limit);
  std::chrono::milliseconds quiet = kFirstQuietCheck;
  for (;;) {
    // Queued calls run first so that pred() sees their effects.
    dialog_.RunPendingCalls();
    // Tested before the end of the dialog: a call that both satisfies pred() and ends the dialog
    // counts as success, and RunUntilEnded depends on this order to return true.
    if (pred()) {
      return true;
    }
    if (dialog_.IsModalEnded()) {
      return false;
    }
    // The limit is checked last, so even a limit of zero runs the pending calls and tests pred()
    // once.
    const std::chrono::milliseconds left = deadline.Left();
    if (left.count() == 0) {
      return false;
    }
    // Taking the smaller value keeps the last wait within the limit: with 10 ms left and a quiet
    // time of 64, it asks for 10.
    dialog_.WaitForCalls(std::min(left, quiet));
    quiet = std::min(quiet * 2, kLastQuietCheck);
  }
}

bool HeadlessDialog::RunUntilEnded(std::chrono::milliseconds limit) {
  return RunUntil([this] { return dialog_.IsModalEnded(); }, limit);
}

const ControlState& HeadlessDialog::Control(int id) const {
  // The fallback is static because a reference to it is returned. It holds the defaults of
  // ControlState, so a missing id reads as enabled and visible with empty text; use state().Find
  // to test whether a control exists.
  static const ControlState kMissing{};
  const ControlState* c = state().Find(id);
  return c ? *c : kMissing;
}

HeadlessBackend::HeadlessBackend() = default;
HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::Drive(unsigned templateId, Driver driver) {
  std::lock_guard<std::mutex> guard(lock_);
  drivers_[templateId].push_back(std::move(driver));
}

void HeadlessBackend::AnswerNext(int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(answer);
}

void HeadlessBackend::SetDefaultAnswer(int answer) {
  std::lock_guard<std::mutex> guard(lock_);
  defaultAnswer_ = answer;
}

std::vector<HeadlessEvent> HeadlessBackend::Events() const {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

std::vector<HeadlessEvent> HeadlessBackend::Events(HeadlessEvent::Kind kind) const {
  std::vector<HeadlessEvent> out;
  // Events() returns a copy made under the lock, so elements can be moved out without touching the
  // log. Locking here as well would deadlock, as the mutex is not recursive.
  for (HeadlessEvent& e : Events()) {
    if (e.kind == kind) {
      out.push_back(std::move(e));
    }
  }
  return out;
}

std::vector<UiChange> HeadlessBackend::Changes(ChangeKind kind, int control) const {
  std::vector<UiChange> out;
  for (HeadlessEvent& e : Events()) {
    // The event kind must be tested first, since the change member of other events carries no
    // meaning.
    if (e.kind == HeadlessEvent::Kind::Change && e.change.kind == kind &&
        (control == -1 || e.change.control == control)) {
      out.push_back(std::move(e.change));
    }
  }
  return out;
}

// Empties the log only; queued drivers, queued answers and the last states stay.
void HeadlessBackend::ClearEvents() {
  std::lock_guard<std::mutex> guard(lock_);
  events_.clear();
}

std::string HeadlessBackend::Dump() const {
  std::string out;
  for (const HeadlessEvent& e : Events()) {
    out += e.Describe();
    out += '\n';
  }
  return out;
}

std::optional<DialogState> HeadlessBackend::LastState(unsigned templateId) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Entries are written by DestroyDialogWindow, so a dialog that is still in its first run has
  // none.
  auto it = last_.find(templateId);
  if (it == last_.end()) {
    return std::nullopt;
  }
  return it->second;
}

void HeadlessBackend::Record(HeadlessEvent event) {
  std::lock_guard<std::mutex> guard(lock_);
  events_.push_back(std::move(event));
}

bool HeadlessBackend::CreateDialogWindow(CDialog& dlg) {
  Record(HeadlessEvent{HeadlessEvent::Kind::Open, dlg.Template().id, {}, dlg.State().window.text});
  return true;
}

void HeadlessBackend::ControlChanged(CDialog& dlg, const UiChange& change) {
  Record(HeadlessEvent{HeadlessEvent::Kind::Change, dlg.Template().id, change});
}

void HeadlessBackend::Told(CDialog& dlg, const tq::News& news) {
  HeadlessEvent event{HeadlessEvent::Kind::Told, dlg.Template().id, {}, DescribeNews(news)};
  // The value is kept beside its description so that News() can return what was told.
  event.news = news;
  Record(std::move(event));
}

std::vector<tq::News> HeadlessBackend::News() const {
  std::vector<tq::News> told;
  for (const HeadlessEvent& e : Events(HeadlessEvent::Kind::Told)) {
    told.push_back(e.news);
  }
  return told;
}

void HeadlessBackend::RunModalLoop(CDialog& dlg) {
  Driver driver;
  {
    // The driver is taken out under the lock but called after it is released, because everything
    // the driver does through HeadlessDialog ends up in Record, which takes the same lock.
    std::lock_guard<std::mutex> guard(lock_);
    auto it = drivers_.find(dlg.Template().id);
    if (it != drivers_.end() && !it->second.empty()) {
      driver = std::move(it->second.front());
      it->second.pop_front();
    }
  }
  HeadlessDialog hands(*this, dlg);
  if (driver) {
    driver(hands);
  } else {
    hands.Key(DialogKey::Escape);
  }
  // Whatever the driver did, the dialog has been told to end when this function returns.
  if (!dlg.IsModalEnded()) {
    Record(HeadlessEvent{HeadlessEvent::Kind::Input, dlg.Template().id, {}, "abandoned"});
    dlg.EndDialog(-1);
  }
}

void HeadlessBackend::Wake(CDialog&) {
  // The driver waits on the dialog's own queue; nothing else to wake.
}

void HeadlessBackend::DestroyDialogWindow(CDialog& dlg) {
  HeadlessEvent event{HeadlessEvent::Kind::Destroy, dlg.Template().id};
  event.value = dlg.ModalResult();
  // State and event are stored under one lock, so whoever sees the Destroy event also finds the
  // matching LastState. Record cannot be used here, as it would lock again.
  std::lock_guard<std::mutex> guard(lock_);
  last_[dlg.Template().id] = dlg.State();
  events_.push_back(std::move(event));
}

void HeadlessBackend::AnswerSaveFile(std::optional<std::string> path) {
  std::lock_guard<std::mutex> guard(lock_);
  savePaths_.push_back(std::move(path));
}

std::optional<std::string> HeadlessBackend::AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) {
  HeadlessEvent event{HeadlessEvent::Kind::SaveFile, dlg.Template().id};
  event.caption = ask.title;
  // The proposed path is joined with a slash only if there is a folder: "out" and "log.txt" give
  // "out/log.txt", no folder gives "log.txt".
  event.text = ask.folder.empty() ? ask.name : ask.folder + "/" + ask.name;
  std::lock_guard<std::mutex> guard(lock_);
  // With no queued path, answerPath stays empty, which means cancelled. A queued empty optional is
  // used up and cancels as well.
  if (!savePaths_.empty()) {
    event.answerPath = savePaths_.front();
    savePaths_.pop_front();
  }
  // Copied before the event is moved into the log.
  std::optional<std::string> answer = event.answerPath;
  events_.push_back(std::move(event));
  return answer;
}

std::vector<std::pair<std::string, std::string>> HeadlessBackend::Facts() const {
  return {{"dialogs", "headless"}};
}

int HeadlessBackend::Show(CWnd* owner, const char* text, const char* caption, unsigned type) {
  HeadlessEvent event{HeadlessEvent::Kind::MessageBox};
  if (owner != nullptr) {
    // Without an owner, the event keeps its defaults: owner -1 and dialog 0.
    event.owner = owner->GetDlgCtrlID();
    if (CDialog* dlg = owner->GetOwnerDialog()) {
      event.dialog = dlg->Template().id;
    }
  }
  event.text = text ? text : "";
  event.caption = caption ? caption : "";
  event.type = type;
  // The answer is picked and logged under one lock, so boxes shown from several threads appear in
  // the log in the order in which they took their answers.
  std::lock_guard<std::mutex> guard(lock_);
  // A box with one button has one answer; scripted answers are for the others.
  if ((type & MB_TYPEMASK) == MB_OK) {
    event.answer = IDOK;
  } else if (!answers_.empty()) {
    event.answer = answers_.front();
    answers_.pop_front();
  } else {
    event.answer = defaultAnswer_;
  }
  int answer = event.answer;
  events_.push_back(std::move(event));
  return answer;
}

void HeadlessBackend::BringToFront() {
  Record(HeadlessEvent{HeadlessEvent::Kind::Front});
}
