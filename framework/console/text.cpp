#include "framework/console/text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace console {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; advances i. Invalid or overlong
// sequences and surrogates give kReplacement and consume one byte.
char32_t Decode(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (text.size() - i <= static_cast<std::size_t>(extra)) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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
  for (const Range& r : kWide) {
    if (cp >= r.first && cp <= r.last) {
      return true;
    }
  }
  return false;
}

bool IsClosing(char32_t cp) {
  constexpr char32_t kClosing[] = {U'、', U'。', U'，', U'．', U'）', U'」', U'』', U'】', U'〕',
                                   U'〉', U'》', U'！', U'？', U'：', U'；', U'ー', U'…',  U'・',
                                   ')',   ',',   '.',   ':',   ';',   '!',   '?'};
  for (char32_t c : kClosing) {
    if (c == cp) {
      return true;
    }
  }
  return false;
}

// Where each character of the line starts, and the end.
std::vector<std::size_t> CharStarts(std::string_view line) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < line.size();) {
    starts.push_back(i);
    Decode(line, i);
  }
  starts.push_back(line.size());
  return starts;
}

std::string WithoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

} // namespace

std::vector<std::string> Wrap(std::string_view line, std::size_t width) {
  if (width == 0 || DisplayWidth(line) <= width) {
    return {std::string(line)};
  }
  const std::vector<std::size_t> at = CharStarts(line);
  const std::size_t chars = at.size() - 1;
  auto charAt = [&](std::size_t k) {
    std::size_t i = at[k];
    return Decode(line, i);
  };
  auto widthOf = [&](std::size_t k) { return IsWide(charAt(k)) ? std::size_t{2} : std::size_t{1}; };

  std::vector<std::string> pieces;
  std::size_t k = 0; // first character of the piece
  while (k < chars) {
    std::size_t end = k; // one past the last character that fits
    std::size_t used = 0;
    std::size_t blank = 0; // a blank inside the piece, where the cut would go
    bool haveBlank = false;
    while (end < chars && used + widthOf(end) <= width) {
      if (charAt(end) == ' ' && end > k && used * 2 >= width) {
        blank = end;
        haveBlank = true;
      }
      used += widthOf(end);
      ++end;
    }
    if (end == k) {
      end = k + 1; // a character wider than the whole width still takes a piece
    }
    std::size_t cut = end;
    if (end < chars) {
      if (haveBlank && charAt(end) != ' ') {
        cut = blank;
      } else {
        // Closing punctuation stays with the character before it.
        while (cut > k + 1 && IsClosing(charAt(cut))) {
          --cut;
        }
      }
    }
    pieces.push_back(WithoutTrailingBlanks(line.substr(at[k], at[cut] - at[k])));
    k = cut;
    while (k < chars && charAt(k) == ' ') {
      ++k; // the blanks at a cut go with it
    }
  }
  return pieces;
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

std::string UnixLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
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
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = Decode(text, i);
    switch (cp) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (cp < 0x20 || cp == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
        out += escaped;
      } else {
        Encode(cp, out);
      }
    }
  }
  out += '"';
  return out;
}

std::string TerminalText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = Decode(text, i);
    if (cp == '\r') {
      if (i < text.size() && text[i] == '\n') {
        ++i;
      }
      out += '\n';
    } else if (cp == '\n' || cp == '\t') {
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += '?';
    } else {
      Encode(cp, out);
    }
  }
  return out;
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    width += IsWide(Decode(text, i)) ? 2 : 1;
  }
  return width;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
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
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

} // namespace console
