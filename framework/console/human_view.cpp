#include "framework/console/console_view.h"
#include "framework/console/text.h"
#include "framework/message_box.h"
#include "resources/texts.h"

#include <algorithm>
#include <variant>

namespace console {

namespace {

constexpr std::size_t kBarWidth = 40;    // on a terminal of unknown width
constexpr std::size_t kMaxBarWidth = 50; // on a wide one
constexpr std::size_t kBarExtras = 7;    // "[", "] ", "100%"
constexpr std::size_t kMinBoxText = 8;   // columns of text a box keeps however narrow the terminal
constexpr char kTableIndent[] = "  ";

// One line of the version table as the terminal shows it: a version and, when
// shown, its sum in each cell.
struct TableRow {
  std::string label, before, after;
};

struct TableText {
  TableRow heads; // the groups' captions over the cells
  std::vector<TableRow> rows;
};

TableText ReadTable(const DialogState& state, const VersionTable& table) {
  auto text = [&](int id) {
    const ControlState* c = state.Find(id);
    return c ? TerminalText(c->text) : std::string();
  };
  auto cell = [&](int versionId, int sumId) {
    std::string value = text(versionId);
    const ControlState* sum = state.Find(sumId);
    if (sum != nullptr && sum->visible) {
      value += " " + TerminalText(sum->text);
    }
    return value;
  };
  TableText result{{"", text(table.beforeGroup), text(table.afterGroup)}, {}};
  for (const VersionRow& r : table.rows) {
    result.rows.push_back(
        {text(r.label), cell(r.beforeVersion, r.beforeSum), cell(r.afterVersion, r.afterSum)});
  }
  return result;
}

// The heads and rows in aligned columns, trailing blanks cut; widest gets the
// widest line's display width.
std::vector<std::string> SideBySide(const TableText& text, std::size_t* widest) {
  std::size_t labelWidth = 0;
  std::size_t beforeWidth = DisplayWidth(text.heads.before);
  for (const TableRow& row : text.rows) {
    labelWidth = std::max(labelWidth, DisplayWidth(row.label));
    beforeWidth = std::max(beforeWidth, DisplayWidth(row.before));
  }
  std::vector<const TableRow*> all{&text.heads};
  for (const TableRow& row : text.rows) {
    all.push_back(&row);
  }
  std::vector<std::string> lines;
  *widest = 0;
  for (const TableRow* row : all) {
    std::string line =
        PadRight(row->label, labelWidth) + "  " + PadRight(row->before, beforeWidth) + "  " + row->after;
    line.erase(line.find_last_not_of(' ') + 1);
    *widest = std::max(*widest, DisplayWidth(line));
    lines.push_back(std::move(line));
  }
  return lines;
}

// Status lines, boxes as frames, a progress bar, the version table and the
// ending, fitted to the terminal's width.
class HumanView final : public ConsoleView {
public:
  HumanView(std::ostream& out, std::ostream& err, Screen screen, ViewLayout layout)
      : out_(out), err_(err), screen_(std::move(screen)), layout_(std::move(layout)) {}

  void Changed(const DialogState&, const UiChange& change) override {
    if (change.kind == ChangeKind::Text && change.control == 0) {
      Lines("== " + TerminalText(change.text) + " ==");
    } else if (change.kind == ChangeKind::Text && !change.text.empty() &&
               std::find(layout_.lineIds.begin(), layout_.lineIds.end(), change.control) !=
                   layout_.lineIds.end()) {
      Lines(TerminalText(change.text));
    } else if (change.kind == ChangeKind::Progress && change.control == layout_.progressId &&
               layout_.progressId != 0) {
      Progress(change.value);
    }
  }

  void BoxShown(const Box& box) override {
    EndBar();
    const std::string header = IconHeader(box.icon);
    const std::size_t headerWidth = header.empty() ? 0 : DisplayWidth(header) + 2; // blanks around it
    const std::size_t columns = Columns();
    // "| " text " |": four columns of frame.
    const std::size_t room = columns == 0 ? 0 : std::max(kMinBoxText, columns > 4 ? columns - 4 : 0);
    const std::vector<std::string> lines = WrapLines(TerminalText(box.text), room);
    std::size_t width = headerWidth;
    for (const std::string& line : lines) {
      width = std::max(width, DisplayWidth(line));
    }
    std::string top = "+-";
    if (!header.empty()) {
      top += " " + header + " ";
    }
    top += std::string(width + 1 - headerWidth, '-') + "+";
    out_ << top << '\n';
    for (const std::string& line : lines) {
      out_ << "| " << PadRight(line, width) << " |\n";
    }
    out_ << '+' << std::string(width + 2, '-') << "+\n" << std::flush;
  }

  void BoxAnswered(const Box& box, int answer, AnswerFrom from) override {
    if (box.buttons != BoxButtons::OkCancel || from == AnswerFrom::User) {
      return; // the only button, or the answer the user just typed here
    }
    std::string line = std::string("-> ") + (answer == IDOK ? "OK" : texts::box::kCancel);
    if (from == AnswerFrom::Option) {
      line += texts::console::kAnsweredByOption;
    } else if (from == AnswerFrom::NoTerminal) {
      line += texts::console::kNoTerminalToConfirm;
    }
    Lines(line);
  }

  void Told(const tq::News& news) override {
    if (const auto* line = std::get_if<tq::StatusLine>(&news)) {
      Status(*line);
    } else if (const auto* phase = std::get_if<tq::RunPhase>(&news)) {
      tenths_ = 0;
      lastPos_ = 0;
      Lines("[" + std::to_string(phase->step) + "/" + std::to_string(phase->steps) + "] " +
            PhaseWording(*phase));
    } else if (const auto* earlier = std::get_if<tq::EarlierWrite>(&news)) {
      Lines(TerminalText(earlier->text));
    }
    // The scanner read shows in the version table.
  }

  void Ended(const Ending& ending) override {
    EndBar();
    // Wrapped like any line, but the log's path is never cut: it goes on
    // the last line when it fits there, else on one of its own. What to do
    // next, when there is something, is the last line.
    Ending said = ending;
    said.logPath.clear();
    const std::size_t columns = Columns();
    std::vector<std::string> lines = WrapLines(EndingLine(said), columns);
    if (!ending.nextStep.empty()) {
      for (std::string& line : WrapLines(TerminalText(ending.nextStep), columns)) {
        lines.push_back(std::move(line));
      }
    }
    if (!ending.logPath.empty()) {
      const std::string log = texts::console::kResultLog + ending.logPath;
      if (columns == 0 || DisplayWidth(lines.back()) + DisplayWidth(log) <= columns) {
        lines.back() += log;
      } else {
        lines.push_back(log);
      }
    }
    std::ostream& to = ending.outcome == Outcome::AlreadyRunning ? err_ : out_;
    for (const std::string& line : lines) {
      to << line << '\n';
    }
    to << std::flush;
  }

  void Table(const DialogState& state) override {
    const VersionTable& table = layout_.table;
    if (table.rows.empty()) {
      return;
    }
    EndBar();
    const TableText text = ReadTable(state, table);
    std::size_t widest = 0;
    const std::vector<std::string> wide = SideBySide(text, &widest);
    const std::size_t columns = Columns();
    if (columns == 0 || widest < columns) {
      for (const std::string& line : wide) {
        out_ << line << '\n';
      }
      out_ << std::flush;
      return;
    }
    // Too narrow for the columns side by side: each column under its header.
    for (const bool before : {true, false}) {
      Lines(before ? text.heads.before : text.heads.after);
      for (const TableRow& row : text.rows) {
        std::string line = kTableIndent + row.label + (before ? row.before : row.after);
        line.erase(line.find_last_not_of(' ') + 1);
        Lines(line);
      }
    }
  }

  void Note(const std::string& text) override { Lines(TerminalText(text)); }

  void Prompt(const std::string& text) override {
    EndBar();
    out_ << TerminalText(text) << std::flush;
  }

private:
  std::size_t Columns() const { return screen_.columns ? screen_.columns() : 0; }

  // A status line in the terminal's words where the dialog's speak of its
  // buttons, chosen by what happened.
  void Status(const tq::StatusLine& line) {
    switch (line.meaning) {
    case tq::StatusMeaning::Ready:
      Lines(texts::console::kReady);
      return;
    case tq::StatusMeaning::NothingToDo:
      Lines(texts::console::kNothingToDo);
      return;
    case tq::StatusMeaning::Updated:
      Lines(texts::console::kUpdated);
      return;
    case tq::StatusMeaning::Plain:
      break;
    }
    if (!line.text.empty()) {
      Lines(TerminalText(line.text));
    }
  }

  // The dialog's line for a phase; the read-back, which has none there, in
  // the terminal's own.
  static std::string PhaseWording(const tq::RunPhase& phase) {
    const char* text = tq::PhaseStatusText(phase);
    return text != nullptr ? text : texts::console::kReadingBack;
  }

  // The text, its lines wrapped to the terminal, each a line of its own.
  void Lines(const std::string& text) {
    EndBar();
    for (const std::string& line : WrapLines(text, Columns())) {
      out_ << line << '\n';
    }
    out_ << std::flush;
  }

  void Progress(int value) {
    const int pos = std::clamp(value, 0, 100);
    if (!screen_.terminal) {
      // A line each time the bar passes a tenth, within each phase (a bar
      // that goes back begins another).
      if (pos < lastPos_) {
        tenths_ = 0;
      }
      lastPos_ = pos;
      if (pos / 10 > tenths_) {
        tenths_ = pos / 10;
        out_ << pos << "%\n" << std::flush;
      }
      return;
    }
    // One column is left free: a line that fills the last column makes some
    // terminals wrap before the next redraw.
    std::size_t width = kBarWidth;
    if (const std::size_t columns = Columns(); columns != 0) {
      width =
          std::clamp<std::size_t>(columns > kBarExtras + 1 ? columns - kBarExtras - 1 : 1, 1, kMaxBarWidth);
    }
    const std::size_t filled = static_cast<std::size_t>(pos) * width / 100;
    std::string bar = "\r[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
    const std::string percent = std::to_string(pos);
    bar += std::string(3 - std::min<std::size_t>(3, percent.size()), ' ') + percent + "%";
    out_ << bar << std::flush;
    barShown_ = true;
  }

  // A line of its own after a bar drawn in place.
  void EndBar() {
    if (barShown_) {
      out_ << '\n';
      barShown_ = false;
    }
  }

  std::ostream& out_;
  std::ostream& err_;
  const Screen screen_;
  const ViewLayout layout_;
  bool barShown_ = false;
  // Without a terminal: the tenths of the bar told in this phase, its last position.
  int tenths_ = 0;
  int lastPos_ = 0;
};

} // namespace

const char* IconHeader(BoxIcon icon) noexcept {
  switch (icon) {
  case BoxIcon::None:
    return "";
  case BoxIcon::Information:
    return texts::box::kInformation;
  case BoxIcon::Warning:
    return texts::box::kWarning;
  case BoxIcon::Error:
    return texts::box::kError;
  }
  return "";
}

std::unique_ptr<ConsoleView> MakeHumanView(std::ostream& out, std::ostream& err, Screen screen,
                                           ViewLayout layout) {
  return std::make_unique<HumanView>(out, err, std::move(screen), std::move(layout));
}

std::unique_ptr<ConsoleView> MakeHumanView(std::ostream& out, bool terminal, ViewLayout layout) {
  return MakeHumanView(out, out, Screen{terminal, nullptr}, std::move(layout));
}

} // namespace console
