#include "framework/console/console_view.h"
#include "framework/console/text.h"
#include "framework/message_box.h"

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
  return "none";
}

namespace {

// One object a line, flushed at once: a script reads each as it happens.
class JsonView final : public ConsoleView {
public:
  JsonView(std::ostream& events, std::ostream& person) : events_(events), person_(person) {}

  void Changed(const DialogState&, const UiChange& change) override {
    const std::string control = std::to_string(change.control);
    switch (change.kind) {
    case ChangeKind::Text:
      Line("{\"event\":\"text\",\"control\":" + control + ",\"text\":" + JsonString(change.text) + "}");
      break;
    case ChangeKind::Enable:
      Line("{\"event\":\"enable\",\"control\":" + control + ",\"enabled\":" + Bool(change.flag) + "}");
      break;
    case ChangeKind::Show:
      Line("{\"event\":\"show\",\"control\":" + control + ",\"visible\":" + Bool(change.flag) + "}");
      break;
    case ChangeKind::Progress:
      Line("{\"event\":\"progress\",\"value\":" + std::to_string(change.value) + "}");
      break;
    default:
      break; // focus, icons, range and the Close item are not part of the stream
    }
  }

  void BoxShown(const Box&) override {}

  void BoxAnswered(const Box& box, int answer, AnswerFrom) override {
    Line(std::string("{\"event\":\"message\",\"icon\":\"") + IconWord(box.icon) + "\",\"buttons\":\"" +
         (box.buttons == BoxButtons::OkCancel ? "okcancel" : "ok") + "\",\"text\":" + JsonString(box.text) +
         ",\"answer\":\"" + (answer == IDOK ? "ok" : "cancel") + "\"}");
  }

  void Result(std::uint32_t result) override {
    Line("{\"event\":\"result\",\"value\":" + std::to_string(result) + "}");
  }

  void Table(const DialogState&) override {}

  void Note(const std::string& text) override { person_ << TerminalText(text) << '\n' << std::flush; }

  void Prompt(const std::string& text) override { person_ << TerminalText(text) << std::flush; }

private:
  static const char* Bool(bool flag) { return flag ? "true" : "false"; }
  void Line(const std::string& line) { events_ << line << '\n' << std::flush; }

  std::ostream& events_;
  std::ostream& person_;
};

} // namespace

std::unique_ptr<ConsoleView> MakeJsonView(std::ostream& events, std::ostream& person) {
  return std::make_unique<JsonView>(events, person);
}

} // namespace console
