/*
 * Rebuilds text one code point at a time, so a control is judged after decoding and not by a
 * single byte of a longer sequence.
 */
#include "platform/inert_text.h"

#include "platform/utf8.h"

namespace platform {

bool IsBidiControl(char32_t cp) noexcept {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

bool IsActingControl(char32_t cp) noexcept {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || IsBidiControl(cp);
}

std::string InertText(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  const bool keep = breaks == LineBreaks::kKeep;
  const bool asGiven = breaks == LineBreaks::kAsGiven;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    if (keep && cp == '\r') {
      // Decoding has already moved i past the CR, so text[i] is the byte after it. Skipping an LF
      // there makes CR LF CR come out as two line feeds.
      if (i < text.size() && text[i] == '\n') {
        ++i;
      }
      out += '\n';
    } else if ((keep && (cp == '\n' || cp == '\t')) ||
               (asGiven && (cp == '\r' || cp == '\n' || cp == '\t'))) {
      out += static_cast<char>(cp);
    } else if (IsActingControl(cp)) {
      out += '?';
    } else {
      EncodeUtf8(cp, out);
    }
  }
  return out;
}

} // namespace platform
