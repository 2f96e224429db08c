#include "framework/console/console_backend.h"

#include "framework/cdialog.h"
#include "framework/console/text.h"
#include "framework/message_box.h"
#include "platform/signal_notice.h"
#include "resources/texts.h"

#include <algorithm>
#include <cctype>
#include <variant>

namespace console {

namespace {

// How often the main dialog's loop looks again at a worker that has handed
// the buttons back but not returned yet.
constexpr std::chrono::milliseconds kPoll{20};

BoxIcon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
  case MB_ICONERROR:
    return BoxIcon::Error;
  case MB_ICONWARNING:
    return BoxIcon::Warning;
  case MB_ICONINFORMATION:
    return BoxIcon::Information;
  default:
    return BoxIcon::None;
  }
}

// Answers as typed in either width, without surrounding blanks, ASCII in
// lower case.
std::string Normalised(std::string_view typed) {
  std::string text = HalfWidth(typed);
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string TextOf(const CDialog& dlg, int id) {
  const ControlState* c = dlg.State().Find(id);
  return c ? c->text : std::string();
}

bool Usable(const ControlState* c) {
  return c != nullptr && c->enabled && c->visible;
}

} // namespace

ConsoleBackend::ConsoleBackend(ConsoleOptions options, ConsoleIo io, AgreementRole agreement, MainRole main)
    : options_(options), io_(io), agreement_(agreement), main_(std::move(main)),
      view_(options.json
                ? MakeJsonView(*io.out, *io.err, main_.layout)
                : MakeHumanView(*io.out, *io.err, Screen{io.outIsTerminal, io.columns}, main_.layout)) {
  if (io.inIsTerminal && io.in != nullptr && (options.json || !io.outIsTerminal)) {
    std::ostream& ask = io.ask != nullptr ? *io.ask : *io.err;
    asking_ = MakeHumanView(ask, ask, Screen{false, io.askColumns}, main_.layout);
  }
}

ConsoleBackend::~ConsoleBackend() = default;

bool ConsoleBackend::IsMain(const CDialog& dlg) const {
  return main_.templateId != 0 && dlg.Template().id == main_.templateId;
}

Ending ConsoleBackend::SessionEnding() const {
  std::lock_guard<std::mutex> guard(lock_);
  return SessionEndingLocked();
}

Ending ConsoleBackend::SessionEndingLocked() const {
  if (!mainOpened_) {
    // Start-up asks for the terms after the second-copy check and before the
    // sibling checks.
    if (!agreementRun_) {
      return {Outcome::AlreadyRunning};
    }
    return {termsAccepted_ ? Outcome::SiblingRunning : Outcome::TermsDeclined};
  }
  if (runStarted_) {
    Ending ending =
        runEnding_.value_or(Ending{Outcome::Failed}); // nothing: the worker never said how it ended
    if (held_) {
      ending.signal =
          EndingSignal{platform::SignalName(held_->signal.signal()), held_->said, held_->signal.ExitStatus()};
    }
    if (ending.outcome == Outcome::Failed && writing_) {
      ending.nextStep = texts::console::kNextStepAfterFailedWrite;
    }
    return ending;
  }
  return initEnding_.value_or(Ending{Outcome::Failed});
}

int ConsoleBackend::ExitStatus() const {
  return static_cast<int>(ExitStatusOf(SessionEnding()));
}

void ConsoleBackend::ReportEnding(const Ending& ending) {
  std::lock_guard<std::mutex> guard(lock_);
  FlushAsidesLocked();
  if (endingHook_) {
    endingHook_(ending);
  }
  FlushAsidesLocked();
  view_->Ended(ending);
}

void ConsoleBackend::OnEnding(std::function<void(const Ending&)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  endingHook_ = std::move(hook);
}

void ConsoleBackend::TellAside(std::string personLine, std::string jsonEvent) {
  std::lock_guard<std::mutex> guard(asideLock_);
  asides_.emplace_back(std::move(personLine), std::move(jsonEvent));
}

void ConsoleBackend::FlushAsidesLocked() {
  std::vector<std::pair<std::string, std::string>> asides;
  {
    std::lock_guard<std::mutex> guard(asideLock_);
    asides.swap(asides_);
  }
  for (const auto& [person, event] : asides) {
    *io_.err << person << std::flush;
    if (options_.json) {
      *io_.out << event << '\n' << std::flush;
    }
  }
}

void ConsoleBackend::EndAsAsked() {
  std::optional<HeldEnding> held;
  {
    std::lock_guard<std::mutex> guard(lock_);
    held.swap(held_);
  }
  if (held) {
    held->signal.Act();
  }
}

int ConsoleBackend::HeldSignalNumber() const {
  std::lock_guard<std::mutex> guard(lock_);
  return held_ ? held_->signal.signal() : 0;
}

void ConsoleBackend::EndBySignal(int signal, const std::string& said) {
  std::unique_lock<std::mutex> guard(lock_);
  // A run that wrote has its end on record already; it is told as it ended.
  runEnded_.wait(guard, [this] { return !runStarted_ || !writing_ || runEnding_.has_value(); });
  const bool known = mainOpened_ && (runStarted_ ? runEnding_.has_value() : initEnding_.has_value());
  Ending ending = known ? SessionEndingLocked() : Ending{Outcome::Signalled};
  if (!ending.signal) {
    ending.signal = EndingSignal{platform::SignalName(signal), said, platform::ExitStatusOfEnding(signal)};
  }
  if (!known && mainDialog_ != nullptr && main_.interrupted) {
    main_.interrupted(*mainDialog_);
  }
  if (prompting_) {
    // The question's line stays unanswered: the ending begins a line of its own.
    Person().Note("");
  }
  FlushAsidesLocked();
  if (endingHook_) {
    endingHook_(ending);
  }
  FlushAsidesLocked();
  view_->Ended(ending);
  io_.out->flush();
  io_.err->flush();
  platform::EndBySignal(held_ ? held_->signal.signal() : signal);
}

bool ConsoleBackend::CreateDialogWindow(CDialog& dlg) {
  if (IsMain(dlg)) {
    std::lock_guard<std::mutex> guard(lock_);
    mainDialog_ = &dlg;
    mainOpened_ = true;
  }
  return true;
}

void ConsoleBackend::ControlChanged(CDialog& dlg, const UiChange& change) {
  if (!IsMain(dlg)) {
    return; // the agreement's texts are no part of the stream
  }
  std::lock_guard<std::mutex> guard(lock_);
  FlushAsidesLocked();
  view_->Changed(dlg.State(), change);
}

void ConsoleBackend::RunModalLoop(CDialog& dlg) {
  if (agreement_.templateId != 0 && dlg.Template().id == agreement_.templateId) {
    RunAgreement(dlg);
  } else if (IsMain(dlg)) {
    RunMain(dlg);
  }
  // A dialog nobody plays, or one that ignored its answer.
  if (!dlg.IsModalEnded()) {
    dlg.PressKey(DialogKey::Escape);
  }
  if (!dlg.IsModalEnded()) {
    dlg.EndDialog(-1);
  }
}

void ConsoleBackend::RunAgreement(CDialog& dlg) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    agreementRun_ = true;
  }
  if (options_.acceptTerms) {
    Answer(dlg, IDOK);
    return;
  }
  const std::string agree = TextOf(dlg, IDOK);
  const std::string refuse = TextOf(dlg, IDCANCEL);
  const std::string title = "== " + TextOf(dlg, 0) + " ==";
  if (!io_.inIsTerminal || io_.in == nullptr) {
    ShowTerms(*view_, title, TextOf(dlg, agreement_.textId));
    {
      std::lock_guard<std::mutex> guard(lock_);
      view_->Note(texts::Fill(texts::console::kNoTerminalForTerms, {refuse}));
    }
    Answer(dlg, IDCANCEL);
    return;
  }
  ShowTerms(Person(), title, TextOf(dlg, agreement_.textId));
  // The terms speak of the dialog's buttons: say what stands for them here.
  {
    std::lock_guard<std::mutex> guard(lock_);
    Person().Note(texts::Fill(texts::console::kChooseTerms, {agree, refuse}));
  }
  // Enter alone gives the dialog's default button, the refusal.
  const std::optional<int> answer =
      Ask("1) " + agree + "  2) " + refuse + " [2]: ", {{{"1", agree}, IDOK}, {{"2", refuse}, IDCANCEL}},
          IDCANCEL);
  Answer(dlg, answer.value_or(IDCANCEL));
}

void ConsoleBackend::Answer(CDialog& dlg, int button) {
  dlg.ClickButton(button);
  std::lock_guard<std::mutex> guard(lock_);
  termsAccepted_ = button == IDOK && dlg.IsModalEnded();
}

void ConsoleBackend::ShowTerms(ConsoleView& view, const std::string& title, const std::string& terms) {
  // A person at a terminal reads them in a pager; the question follows.
  if (&view == view_.get() && !options_.json && io_.outIsTerminal && io_.page) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      view.Note(title);
    }
    // Lines broken as the terminal would not: between characters, never
    // before closing punctuation.
    std::string text;
    for (const std::string& line : WrapLines(TerminalText(terms), io_.columns ? io_.columns() : 0)) {
      text += line + '\n';
    }
    if (io_.page(text)) {
      return;
    }
  } else {
    std::lock_guard<std::mutex> guard(lock_);
    view.Note(title);
  }
  std::lock_guard<std::mutex> guard(lock_);
  view.Note(terms);
}

void ConsoleBackend::RunMain(CDialog& dlg) {
  if (Usable(dlg.State().Find(main_.startId))) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      view_->Table(dlg.State());
    }
    if (dlg.ClickButton(main_.startId)) {
      std::lock_guard<std::mutex> guard(lock_);
      runStarted_ = true;
    }
  }
  // The exit button is pressed whenever it is usable: at once when there is
  // nothing to run, else once the worker has handed it back. The dialog
  // ignores it until the worker has returned, so it is pressed again.
  for (;;) {
    dlg.RunPendingCalls();
    if (dlg.IsModalEnded()) {
      return;
    }
    const ControlState* exit = dlg.State().Find(main_.exitId);
    if (exit == nullptr) {
      return; // nothing to press: ended below
    }
    if (Usable(exit)) {
      dlg.ClickButton(main_.exitId);
      if (dlg.IsModalEnded()) {
        return;
      }
    }
    dlg.WaitForCalls(kPoll);
  }
}

void ConsoleBackend::Wake(CDialog&) {
  // The loop waits on the dialog's own queue; nothing else to wake.
}

void ConsoleBackend::DestroyDialogWindow(CDialog& dlg) {
  if (!IsMain(dlg)) {
    return;
  }
  std::optional<Ending> initEnding;
  if (main_.initEnding) {
    initEnding = main_.initEnding(dlg);
  }
  std::lock_guard<std::mutex> guard(lock_);
  initEnding_ = initEnding;
  view_->Table(dlg.State());
  if (mainDialog_ == &dlg) {
    mainDialog_ = nullptr;
  }
}

void ConsoleBackend::Told(CDialog& dlg, const tq::News& news) {
  if (!IsMain(dlg)) {
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  FlushAsidesLocked();
  writing_ = writing_ || std::holds_alternative<tq::RunPhase>(news);
  view_->Told(news);
  // The person who may be asked to confirm the update reads it where asked.
  if (asking_ && std::holds_alternative<tq::EarlierWrite>(news)) {
    asking_->Told(news);
  }
}

void ConsoleBackend::WorkerEnded(CDialog& dlg, std::uint32_t result, Outcome outcome) {
  std::vector<std::pair<std::string, std::string>> fields;
  if (main_.runFields) {
    fields = main_.runFields(dlg);
  }
  std::optional<int> image;
  if (main_.runImage && outcome == Outcome::DamagedImage) {
    image = main_.runImage(dlg);
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (&dlg != mainDialog_) {
    return;
  }
  runEnding_ = Ending{outcome};
  if (outcome == Outcome::Failed) {
    runEnding_->status = result;
  }
  runEnding_->fields = std::move(fields);
  runEnding_->image = image;
  runEnded_.notify_all();
}

void ConsoleBackend::EndWhenTold(HeldEnding ending) {
  std::lock_guard<std::mutex> guard(lock_);
  held_ = std::move(ending);
}

int ConsoleBackend::Show(CWnd* /*owner*/, const char* text, const char* caption, unsigned type) {
  Box box;
  box.icon = IconOf(type);
  box.buttons = (type & MB_TYPEMASK) == MB_OKCANCEL ? BoxButtons::OkCancel : BoxButtons::Ok;
  box.caption = caption ? caption : "";
  box.text = text ? text : "";
  const bool asked =
      box.buttons == BoxButtons::OkCancel && !options_.yes && io_.inIsTerminal && io_.in != nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // What a question is about shows where it is asked; the output keeps
    // the answer (a pipe to the same terminal shows it once).
    (asked && asking_ ? *asking_ : *view_).BoxShown(box);
  }
  int answer = IDOK;
  AnswerFrom from = AnswerFrom::OnlyButton;
  if (box.buttons == BoxButtons::OkCancel) {
    if (options_.yes) {
      from = AnswerFrom::Option;
    } else if (asked) {
      from = asking_ ? AnswerFrom::Terminal : AnswerFrom::User;
      const int enter = (type & MB_DEFBUTTON2) != 0 ? IDCANCEL : IDOK;
      answer =
          Ask(enter == IDOK ? texts::console::kConfirmOk : texts::console::kConfirmCancel,
              {{{"ok", "o", "y", "yes"}, IDOK}, {{texts::box::kCancel, "cancel", "c", "n", "no"}, IDCANCEL}},
              enter)
              .value_or(IDCANCEL);
    } else {
      from = AnswerFrom::NoTerminal;
      answer = IDCANCEL;
    }
  }
  std::lock_guard<std::mutex> guard(lock_);
  view_->BoxAnswered(box, answer, from);
  return answer;
}

std::optional<int> ConsoleBackend::Ask(const std::string& prompt, const std::vector<Choice>& choices,
                                       int enterAnswer) {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      Person().Prompt(prompt);
      prompting_ = true;
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(*io_.in, line));
    {
      std::lock_guard<std::mutex> guard(lock_);
      prompting_ = false;
      if (!read) {
        Person().Note("");
        return std::nullopt;
      }
    }
    const std::string typed = Normalised(line);
    if (typed.empty()) {
      return enterAnswer;
    }
    for (const Choice& choice : choices) {
      for (const std::string& word : choice.words) {
        if (typed == Normalised(word)) {
          return choice.answer;
        }
      }
    }
  }
}

} // namespace console
