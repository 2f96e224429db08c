#pragma once

#include "framework/dialog_state.h"
#include "framework/ui_change.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// What the console backend shows: the JSON lines of scripts or the
// human-readable form. Calls come one at a time (the backend serialises them).
namespace console {

enum class BoxIcon : std::uint8_t { None, Information, Warning, Error };
enum class BoxButtons : std::uint8_t { Ok, OkCancel };

struct Box {
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
  std::string caption;
  std::string text;
};

// Where the answer to a box or a question came from.
enum class AnswerFrom : std::uint8_t { OnlyButton, Option, User, NoTerminal };

// One line of the version table: a label and the ids of the version and sum
// boxes on the left and on the right.
struct VersionRow {
  int label;
  int beforeVersion;
  int beforeSum;
  int afterVersion;
  int afterSum;
};

// The version table of a dialog: two group boxes and their rows.
struct VersionTable {
  int beforeGroup = 0;
  int afterGroup = 0;
  std::vector<VersionRow> rows;
};

// The controls that the human form treats specially.
struct ViewLayout {
  int statusId = 0;
  int progressId = 0;
  VersionTable table;
};

class ConsoleView {
public:
  virtual ~ConsoleView() = default;
  // A change of the dialog on show (already in state).
  virtual void Changed(const DialogState& state, const UiChange& change) = 0;
  // A box is up (before its answer is known).
  virtual void BoxShown(const Box& box) = 0;
  // Its answer (IDOK or IDCANCEL).
  virtual void BoxAnswered(const Box& box, int answer, AnswerFrom from) = 0;
  // The result of a worker's run.
  virtual void Result(std::uint32_t result) = 0;
  // The version table as the dialog shows it now.
  virtual void Table(const DialogState& state) = 0;
  // A line for the person at the terminal (the terms of use, a question's answer).
  virtual void Note(const std::string& text) = 0;
  // A question's prompt, left open for the answer.
  virtual void Prompt(const std::string& text) = 0;
};

// JSON lines on `events`; what is meant for a person (terms, prompts) goes to `person`.
std::unique_ptr<ConsoleView> MakeJsonView(std::ostream& events, std::ostream& person);
// The human-readable form; `terminal` draws the progress bar in place.
std::unique_ptr<ConsoleView> MakeHumanView(std::ostream& out, bool terminal, ViewLayout layout);

// The word for a box's icon: "none", "information", "warning", "error".
const char* IconWord(BoxIcon icon) noexcept;

} // namespace console
