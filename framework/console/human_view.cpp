#include "framework/console/console_view.h"
#include "framework/console/text.h"
#include "framework/message_box.h"

#include <algorithm>

namespace console {

namespace {

constexpr int kBarWidth = 40;

// Status lines, boxes as frames, a progress bar and the version table.
class HumanView final : public ConsoleView {
public:
  HumanView(std::ostream& out, bool terminal, ViewLayout layout)
      : out_(out), terminal_(terminal), layout_(std::move(layout)) {}

  void Changed(const DialogState&, const UiChange& change) override {
    if (change.kind == ChangeKind::Text && change.control == 0) {
      Line("== " + TerminalText(change.text) + " ==");
    } else if (change.kind == ChangeKind::Text && change.control == layout_.statusId &&
               layout_.statusId != 0) {
      if (!change.text.empty()) {
        Line(TerminalText(change.text));
      }
    } else if (change.kind == ChangeKind::Progress && change.control == layout_.progressId &&
               layout_.progressId != 0) {
      Progress(change.value);
    }
  }

  void BoxShown(const Box& box) override {
    EndBar();
    const std::vector<std::string> lines = SplitLines(TerminalText(box.text));
    std::size_t width = 0;
    for (const std::string& line : lines) {
      width = std::max(width, DisplayWidth(line));
    }
    const std::string word = box.icon == BoxIcon::None ? "" : std::string(" ") + IconWord(box.icon) + " ";
    width = std::max(width, word.size() + 2);
    out_ << "+-" << word << std::string(width + 1 - word.size(), '-') << "+\n";
    for (const std::string& line : lines) {
      out_ << "| " << PadRight(line, width) << " |\n";
    }
    out_ << '+' << std::string(width + 2, '-') << "+\n" << std::flush;
  }

  void BoxAnswered(const Box& box, int answer, AnswerFrom from) override {
    if (box.buttons != BoxButtons::OkCancel || from == AnswerFrom::User) {
      return; // the only button, or the answer the user just typed
    }
    std::string line = std::string("-> ") + (answer == IDOK ? "OK" : "キャンセル");
    if (from == AnswerFrom::Option) {
      line += " (--yes)";
    } else if (from == AnswerFrom::NoTerminal) {
      line += " (no terminal to ask)";
    }
    Line(line);
  }

  void Result(std::uint32_t) override {}

  void Table(const DialogState& state) override {
    const VersionTable& table = layout_.table;
    if (table.rows.empty()) {
      return;
    }
    EndBar();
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
    struct Row {
      std::string label, before, after;
    };
    std::vector<Row> rows{{"", text(table.beforeGroup), text(table.afterGroup)}};
    for (const VersionRow& r : table.rows) {
      rows.push_back({text(r.label), cell(r.beforeVersion, r.beforeSum), cell(r.afterVersion, r.afterSum)});
    }
    std::size_t labelWidth = 0;
    std::size_t beforeWidth = 0;
    for (const Row& row : rows) {
      labelWidth = std::max(labelWidth, DisplayWidth(row.label));
      beforeWidth = std::max(beforeWidth, DisplayWidth(row.before));
    }
    for (const Row& row : rows) {
      std::string line =
          PadRight(row.label, labelWidth) + "  " + PadRight(row.before, beforeWidth) + "  " + row.after;
      line.erase(line.find_last_not_of(' ') + 1);
      out_ << line << '\n';
    }
    out_ << std::flush;
  }

  void Note(const std::string& text) override { Line(TerminalText(text)); }

  void Prompt(const std::string& text) override {
    EndBar();
    out_ << TerminalText(text) << std::flush;
  }

private:
  void Line(const std::string& text) {
    EndBar();
    out_ << text << '\n' << std::flush;
  }

  void Progress(int value) {
    const int pos = std::clamp(value, 0, 100);
    if (!terminal_) {
      out_ << pos << "%\n" << std::flush;
      return;
    }
    const int filled = pos * kBarWidth / 100;
    std::string bar = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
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
  const bool terminal_;
  const ViewLayout layout_;
  bool barShown_ = false;
};

} // namespace

std::unique_ptr<ConsoleView> MakeHumanView(std::ostream& out, bool terminal, ViewLayout layout) {
  return std::make_unique<HumanView>(out, terminal, std::move(layout));
}

} // namespace console
