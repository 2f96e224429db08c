/*
 * Splits text at its line ends, then wraps each piece greedily. WrapOne cuts off heads that fit,
 * at positions supplied by NextCharacter, so no cut falls inside a UTF-8 sequence. Each head keeps
 * at least one character, even one wider than the limit, so the loop always advances. An empty
 * piece still yields a line: empty text gives one, and a final line end adds one.
 */
#include "framework/line_wrap.h"

namespace {

// Where the next character starts: continuation bytes and combining marks
// belong to the character before them.
std::size_t NextCharacter(std::string_view s, std::size_t i) {
  auto isContinuation = [&](std::size_t k) {
    return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
  };
  auto isCombining = [&](std::size_t k) {
    // U+0300..U+036F (CC 80..CD AF), U+3099..U+309A (E3 82 99..9A), U+FE00..U+FE0F (EF B8 80..8F).
    if (k + 1 >= s.size()) {
      return false;
    }
    const auto b0 = static_cast<unsigned char>(s[k]);
    const auto b1 = static_cast<unsigned char>(s[k + 1]);
    // Two-byte marks are decided before a third byte is required, so one at the very end of the
    // text is still recognised.
    if (b0 == 0xCC || (b0 == 0xCD && b1 <= 0xAF)) {
      return true;
    }
    if (k + 2 >= s.size()) {
      return false;
    }
    const auto b2 = static_cast<unsigned char>(s[k + 2]);
    return (b0 == 0xE3 && b1 == 0x82 && (b2 == 0x99 || b2 == 0x9A)) ||
           (b0 == 0xEF && b1 == 0xB8 && b2 <= 0x8F);
  };
  // For E3 81 8B E3 82 99 (a kana and its combining voiced mark), i goes from 0 to 3, finds the
  // mark there and ends at 6.
  do {
    ++i;
    while (isContinuation(i)) {
      ++i;
    }
  } while (i < s.size() && isCombining(i));
  return i;
}

// Marks that may not begin a line.
bool ClosesALine(std::string_view rest) {
  static constexpr std::string_view kClosing[] = {"、", "。", "，", "．", "」", "』", "）", "】", "〕", "！",
                                                  "？", "ー", "…",  ",",  ".",  ")",  "!",  "?",  ":",  ";",
                                                  "ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "っ", "ゃ", "ゅ", "ょ", "ァ",
                                                  "ィ", "ゥ", "ェ", "ォ", "ッ", "ャ", "ュ", "ョ"};
  for (std::string_view mark : kClosing) {
    if (rest.substr(0, mark.size()) == mark) {
      return true;
    }
  }
  return false;
}

void WrapOne(std::string_view line, int maxWidth, const std::function<int(std::string_view)>& width,
             std::vector<std::string>& out) {
  while (!line.empty() && width(line) > maxWidth) {
    // The longest head that fits, at least one character.
    std::size_t end = NextCharacter(line, 0);
    while (end < line.size()) {
      const std::size_t next = NextCharacter(line, end);
      if (width(line.substr(0, next)) > maxWidth) {
        break;
      }
      end = next;
    }
    // Give a closing mark its character before it, when that leaves something.
    std::size_t cut = end;
    // With a width of 1 per character and a limit of 3, "abc.d" first ends at 3, before the full
    // stop; the cut moves back to 2, giving "ab" and "c.d".
    if (end < line.size() && ClosesALine(line.substr(end))) {
      std::size_t previous = 0;
      for (std::size_t k = 0; k < end; k = NextCharacter(line, k)) {
        previous = k;
      }
      // A previous of 0 means the head is a single character; cutting there would remove nothing
      // and loop forever.
      if (previous > 0) {
        cut = previous;
      }
    }
    out.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    // The rest was taken whole, so returning avoids adding an empty line below.
    if (line.empty()) {
      return;
    }
  }
  out.emplace_back(line);
}

} // namespace

std::vector<std::string> WrapLines(std::string_view text, int maxWidth,
                                   const std::function<int(std::string_view)>& width) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of("\r\n", start);
    WrapOne(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
            maxWidth, width, out);
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
    // CR LF counts as one end, so "a\r\n\nb" gives "a", "" and "b".
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
      ++start;
    }
  }
  return out;
}
