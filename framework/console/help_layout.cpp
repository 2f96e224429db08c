#include "framework/console/help_layout.h"

#include "framework/console/text.h"

#include <algorithm>

namespace console {

namespace {

// Columns a line keeps for its text: where its indentation leaves fewer, it
// starts further left, at kNarrowIndent (else at the margin).
constexpr std::size_t kMinRoom = 18;
constexpr std::size_t kNarrowIndent = 4;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The column where the line's further lines start.
std::size_t HangingIndent(std::string_view line) {
  const std::size_t lead = line.find_first_not_of(' ');
  if (lead == std::string_view::npos) {
    return 0;
  }
  // An option and its description.
  if (const std::size_t gap = line.find("  ", lead); gap != std::string_view::npos) {
    if (const std::size_t text = line.find_first_not_of(' ', gap); text != std::string_view::npos) {
      return DisplayWidth(line.substr(0, text));
    }
  }
  // A label and the command it introduces.
  const std::size_t labelEnd = line.find(' ', lead);
  if (labelEnd != std::string_view::npos && labelEnd > lead && line[labelEnd - 1] == ':' &&
      labelEnd + 1 < line.size() && IsAsciiLetter(line[labelEnd + 1])) {
    if (const std::size_t commandEnd = line.find(' ', labelEnd + 1); commandEnd != std::string_view::npos) {
      return DisplayWidth(line.substr(0, commandEnd + 1));
    }
  }
  return DisplayWidth(line.substr(0, lead));
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

} // namespace

std::vector<std::string> FitHelp(std::string_view text, std::size_t columns) {
  std::vector<std::string> lines = SplitLines(text);
  if (!text.empty() && text.back() == '\n') {
    lines.pop_back(); // the text's last line end
  }
  if (columns == 0) {
    return lines;
  }
  std::vector<std::string> fitted;
  for (const std::string& line : lines) {
    if (DisplayWidth(line) <= columns) {
      fitted.push_back(line);
      continue;
    }
    const std::string_view body = WithoutLeadingBlanks(line);
    std::size_t lead = line.size() - body.size();
    std::size_t indent = HangingIndent(line);
    if (indent + kMinRoom > columns) {
      indent = kNarrowIndent + kMinRoom <= columns ? kNarrowIndent : 0;
      lead = lead + kMinRoom > columns ? indent : lead;
    }
    const std::string first = Wrap(std::string(lead, ' ') + std::string(body), columns).front();
    fitted.push_back(WithoutTrailingBlanks(first));
    if (first.size() - lead == body.size()) {
      continue; // it fits once moved left
    }
    for (const std::string& piece :
         Wrap(WithoutLeadingBlanks(body.substr(first.size() - lead)), columns - indent)) {
      fitted.push_back(std::string(indent, ' ') +
                       WithoutTrailingBlanks(std::string(WithoutLeadingBlanks(piece))));
    }
  }
  return fitted;
}

} // namespace console
