/*
 * Writes the changes, message boxes and ending of a run as JSON objects on one stream, and the
 * notes and prompts for a person on another. The handlers build an object as a string and pass it
 * to Line, which ends it and flushes it. A phase that comes in through Told is kept in phase_, so
 * that later progress events can name it. Ended writes the result event from the Ending, leaving
 * out the optional members that are not set.
 */
#include "framework/console/console_view.h"
#include "framework/console/run_events.h"
#include "framework/console/text.h"
#include "framework/message_box.h"

#include <optional>
#include <variant>

namespace console {

const char* IconWord(BoxIcon icon) noexcept {
  switch (icon) {
  case BoxIcon::None:
    return "none";
  case BoxIcon::Information:
    return "information";
  case BoxIcon::Warning:
    return "warning";
  case BoxIcon::Error:
    return "error";
  }
  // Reached only by a value outside the cases above.
  return "none";
}

namespace {

// One object a line, flushed at once: a script reads each as it happens.
// Texts keep the dialog's wording, with LF line ends.
class JsonView final : public ConsoleView {
public:
  JsonView(std::ostream& events, std::ostream& person, ViewLayout layout)
      : events_(events), person_(person), layout_(std::move(layout)) {}

  // Control returns an object that is still open, so each case adds its own member and the closing
  // brace. Enabling control 7 gives event, control 7, name and then "enabled":true.
  void Changed(const DialogState&, const UiChange& change) override {
    switch (change.kind) {
    case ChangeKind::Text:
      Line(Control("text", change.control) + ",\"text\":" + JsonString(UnixLineEnds(change.text)) + "}");
      break;
    case ChangeKind::Enable:
      Line(Control("enable", change.control) + ",\"enabled\":" + Bool(change.flag) + "}");
      break;
    case ChangeKind::Show:
      Line(Control("show", change.control) + ",\"visible\":" + Bool(change.flag) + "}");
      break;
    case ChangeKind::Progress:
      // Until a first phase has been told, the event carries the value alone.
      Line(Control("progress", change.control) + ",\"value\":" + std::to_string(change.value) +
           (phase_ ? PhaseMembers(*phase_) : "") + "}");
      break;
    default:
      break; // focus, icons, range and the Close item are not part of the stream
    }
  }

  // A box is told once, in BoxAnswered, when its answer is known and fits into the same event.
  void BoxShown(const Box&) override {}

  // Any answer other than IDOK is told as "cancel", and any button set other than OkCancel as
  // "ok".
  void BoxAnswered(const Box& box, int answer, AnswerFrom) override {
    Line(std::string("{\"event\":\"message\",\"icon\":\"") + IconWord(box.icon) + "\",\"buttons\":\"" +
         (box.buttons == BoxButtons::OkCancel ? "okcancel" : "ok") + "\",\"text\":" +
         JsonString(UnixLineEnds(box.text)) + ",\"answer\":\"" + (answer == IDOK ? "ok" : "cancel") + "\"}");
  }

  void Told(const tq::News& news) override {
    if (const auto* phase = std::get_if<tq::RunPhase>(&news)) {
      // Stays set until the next phase replaces it, so a progress event is given the latest phase
      // told before it.
      phase_ = *phase;
      Line(PhaseEvent(*phase));
    } else if (const auto* read = std::get_if<tq::ScannerRead>(&news)) {
      // ScannerEvent writes the values of added members as they are, so the word has to be made a
      // quoted JSON string here.
      Line(ScannerEvent(read->facts, {{"moment", JsonString(tq::MomentWord(read->moment))}}));
    } else if (const auto* earlier = std::get_if<tq::EarlierWrite>(&news)) {
      std::string line = "{\"event\":\"earlier-write\",\"serial\":" + JsonString(earlier->serial) +
                         ",\"time\":" + JsonString(earlier->time) +
                         ",\"outcome\":" + JsonString(earlier->outcome);
      Line(line + ",\"hint\":" + JsonString(UnixLineEnds(earlier->text)) + "}");
    }
    // A status line is told by its text event.
  }

  void Ended(const Ending& ending) override {
    if (ending.outcome == Outcome::AlreadyRunning) {
      // This outcome is told twice: here as a line for the person, and below as the result event.
      person_ << EndingLine(ending) << '\n' << std::flush;
    }
    // Event, reason and exit are there for every ending. The exit status is that of the whole
    // ending, so a signal's status replaces the outcome's.
    std::string line = std::string("{\"event\":\"result\",\"reason\":\"") + ReasonWord(ending.outcome) +
                       "\",\"exit\":" + std::to_string(ExitStatusOf(ending));
    if (ending.status) {
      line += ",\"status\":" + std::to_string(*ending.status);
    }
    if (ending.image) {
      line += ",\"image\":" + std::to_string(*ending.image);
    }
    if (!ending.logPath.empty()) {
      line += ",\"log\":" + JsonString(ending.logPath);
    }
    // These values are always written as JSON strings, even when they look like numbers, while
    // status and image above are bare numbers.
    for (const auto& [name, value] : ending.fields) {
      line += "," + JsonString(name) + ":" + JsonString(UnixLineEnds(value));
    }
    if (!ending.nextStep.empty()) {
      line += ",\"hint\":" + JsonString(ending.nextStep);
    }
    if (ending.signal) {
      line += ",\"signal\":" + JsonString(ending.signal->name);
    }
    if (!ending.logProblem.empty()) {
      line += ",\"log-error\":" + JsonString(ending.logProblem);
    }
    Line(line + "}");
  }

  void Table(const DialogState&) override {}

  void Note(const std::string& text) override { person_ << TerminalText(text) << '\n' << std::flush; }

  // No line feed, so typing goes on behind the prompt; without the flush the text could stay in
  // the buffer while input is awaited.
  void Prompt(const std::string& text) override { person_ << TerminalText(text) << std::flush; }

private:
  static const char* Bool(bool flag) { return flag ? "true" : "false"; }
  // Line feeds inside texts were escaped by JsonString, so the one added here marks the end of the
  // object for a reader that goes line by line.
  void Line(const std::string& line) { events_ << line << '\n' << std::flush; }

  // The start of a control's event: its kind, id and name.
  std::string Control(const char* event, int id) const {
    // The first entry with the id wins. An id without an entry still gets its event, with an empty
    // name.
    std::string name;
    for (const ControlName& n : layout_.names) {
      if (n.id == id) {
        name = n.name;
        break;
      }
    }
    return std::string("{\"event\":\"") + event + "\",\"control\":" + std::to_string(id) +
           ",\"name\":" + JsonString(name);
  }

  // Both streams are held by reference and must outlive the view.
  std::ostream& events_;
  std::ostream& person_;
  const ViewLayout layout_;
  std::optional<tq::RunPhase> phase_; // the phase the bar's moves belong to
};

} // namespace

std::unique_ptr<ConsoleView> MakeJsonView(std::ostream& events, std::ostream& person, ViewLayout layout) {
  return std::make_unique<JsonView>(events, person, std::move(layout));
}

} // namespace console
