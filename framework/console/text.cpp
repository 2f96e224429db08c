/*
 * Splits, wraps, measures, pads and converts UTF-8 text for the terminal and for JSON.
 * DisplayWidth is the common measure: Wrap hands it to the framework's line breaker and PadRight
 * fills up by it, so both count columns alike. JsonString and TerminalText pass their work on to
 * the platform functions.
 */
#include "framework/console/text.h"

#include "framework/line_wrap.h"
#include "platform/inert_text.h"
#include "platform/json.h"
#include "platform/utf8.h"

#include <vector>

namespace console {

namespace {

bool IsWide(char32_t cp) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  // East Asian wide and full-width blocks.
  constexpr Range kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD},
  };
  // Both ends belong to a range: U+FF60 takes two columns, U+FF61, where the half-width forms
  // begin, takes one.
  for (const Range& r : kWide) {
    if (cp >= r.first && cp <= r.last) {
      return true;
    }
  }
  return false;
}

} // namespace

// The framework's line breaking, measured in terminal columns.
std::vector<std::string> Wrap(std::string_view line, std::size_t width) {
  if (width == 0) {
    return {std::string(line)};
  }
  // The leading :: picks the framework's function; without it the name would find this namespace's
  // own WrapLines. The width must fit an int.
  return ::WrapLines(line, static_cast<int>(width),
                     [](std::string_view piece) { return static_cast<int>(DisplayWidth(piece)); });
}

std::vector<std::string> WrapLines(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(text)) {
    for (std::string& piece : Wrap(line, width)) {
      out.push_back(std::move(piece));
    }
  }
  return out;
}

std::string HalfWidth(std::string_view text) {
  constexpr char32_t kIdeographicSpace = 0x3000;
  constexpr char32_t kFullWidthFirst = 0xFF01; // ！
  constexpr char32_t kFullWidthLast = 0xFF5E;  // ～
  // The distance is 0xFEE0: U+FF11 (１) less 0xFEE0 is 0x31, the ASCII digit 1.
  constexpr char32_t kFullWidthOffset = 0xFF01 - 0x21;
  std::string out;
  out.reserve(text.size());
  // The loop has no step of its own: DecodeUtf8 moves i past the character it read.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = platform::DecodeUtf8(text, i);
    if (cp == kIdeographicSpace) {
      out += ' ';
    } else if (cp >= kFullWidthFirst && cp <= kFullWidthLast) {
      out += static_cast<char>(cp - kFullWidthOffset);
    } else {
      // Copies the source bytes and not the decoded value, so bytes that are not valid UTF-8 come
      // out unchanged.
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string UnixLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Skipping the LF makes the pair count once: "a\r\n\rb" becomes "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  return platform::JsonString(text);
}

std::string TerminalText(std::string_view text) {
  return platform::InertText(text, platform::LineBreaks::kKeep);
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    // "Aあ" is four bytes but three columns.
    width += IsWide(platform::DecodeUtf8(text, i)) ? 2 : 1;
  }
  return width;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  // A text that already fills the width comes back whole, never cut.
  for (std::size_t w = DisplayWidth(text); w < width; ++w) {
    out += ' ';
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // What follows the last line feed is a line too, so "a\n" gives "a" and an empty line.
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

} // namespace console
