#include "platform/shift_jis.h"
#include "platform/win32/utf16.h"

#include <windows.h>

namespace platform {

namespace {

constexpr UINT kShiftJis = 932;
constexpr wchar_t kReplacement = 0xFFFD;

bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Single bytes that the code page maps to control or private-use characters
// but that stand for no character of the text.
bool IsUnassignedByte(unsigned char c) {
  return c == 0x80 || c == 0xA0 || c >= 0xFD;
}

// One character (one or two bytes) in UTF-16; false when it is none.
bool ConvertOne(const char* bytes, int n, std::wstring& out) {
  wchar_t wide[2];
  const int got = ::MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, bytes, n, wide, 2);
  if (got <= 0) {
    return false;
  }
  out.append(wide, static_cast<std::size_t>(got));
  return true;
}

} // namespace

std::string ShiftJisToUtf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      wide.push_back(static_cast<wchar_t>(c));
      ++i;
      continue;
    }
    // A byte that starts no character, or a lead byte whose pair is not one:
    // the replacement character, and on with the next byte.
    const int n = IsLeadByte(c) ? 2 : 1;
    if (IsUnassignedByte(c) || i + static_cast<std::size_t>(n) > text.size() ||
        !ConvertOne(text.data() + i, n, wide)) {
      wide.push_back(kReplacement);
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(n);
  }
  return Utf16ToUtf8(wide);
}

} // namespace platform
