#pragma once

#include "framework/console/outcome.h"
#include "framework/dialog_state.h"
#include "framework/ui_change.h"
#include "resources/run_account.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Where the answer to a box or a question came from: User typed it where it
// shows, Terminal at the person's terminal away from this output.
enum class AnswerFrom : std::uint8_t { OnlyButton, Option, User, NoTerminal, Terminal };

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

// A control's name in the JSON lines ("status", "fw1-current", ...).
struct ControlName {
  int id;
  std::string name;
};

// The controls that the views treat specially. The status line is not among
// them: the application tells it (ConsoleView::Told).
struct ViewLayout {
  int progressId = 0;
  VersionTable table;
  std::vector<ControlName> names;
  // Texts the human form shows as lines whenever they are set (not empty).
  std::vector<int> lineIds;
};

// The terminal the human form draws on.
struct Screen {
  bool terminal = false; // the progress bar is drawn in place
  // Columns of the terminal now; nullptr or 0: unknown, lines are not wrapped.
  std::function<std::size_t()> columns;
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
  // What the application told as a value: what its status line means, a
  // phase of its run, the scanner it read.
  virtual void Told(const tq::News& news) = 0;
  // How the whole session ended; the last thing shown.
  virtual void Ended(const Ending& ending) = 0;
  // The version table as the dialog shows it now.
  virtual void Table(const DialogState& state) = 0;
  // A line for the person at the terminal (the terms of use, a question's answer).
  virtual void Note(const std::string& text) = 0;
  // A question's prompt, left open for the answer.
  virtual void Prompt(const std::string& text) = 0;
};

// JSON lines on `events`; what is meant for a person (terms, prompts, the
// second copy's complaint) goes to `person`.
std::unique_ptr<ConsoleView> MakeJsonView(std::ostream& events, std::ostream& person, ViewLayout layout = {});
// The human-readable form on `out`; a second copy's complaint goes to `err`.
std::unique_ptr<ConsoleView> MakeHumanView(std::ostream& out, std::ostream& err, Screen screen,
                                           ViewLayout layout);
// The same with `err` = `out` and a terminal of unknown width.
std::unique_ptr<ConsoleView> MakeHumanView(std::ostream& out, bool terminal, ViewLayout layout);

// The word for a box's icon in JSON: "none", "information", "warning", "error".
const char* IconWord(BoxIcon icon) noexcept;
// Its header on a terminal: "", "情報", "警告", "エラー".
const char* IconHeader(BoxIcon icon) noexcept;

} // namespace console
