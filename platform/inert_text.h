#pragma once

#include <string>
#include <string_view>

// Text from outside (a scanner's answers, settings, paths, the environment)
// made harmless to show: nothing in it may move a terminal's cursor, set its
// title or colours, or reorder what is shown around it.
namespace platform {

// Code points that act instead of showing: C0 and C1 controls, DEL, and the
// bidirectional marks, embeddings, overrides and isolates.
bool IsActingControl(char32_t cp) noexcept;

// Only the bidirectional ones (U+061C, U+200E/F, U+202A-U+202E,
// U+2066-U+2069).
bool IsBidiControl(char32_t cp) noexcept;

enum class LineBreaks {
  kKeep,    // for a terminal: CR LF and a lone CR become LF; LF and tab stay
  kAsGiven, // for a window: CR, LF and tab stay as they are
  kReplace, // one line: CR, LF and tab are replaced like every control
};

// Valid UTF-8 (a byte that is not becomes U+FFFD) with every acting control
// replaced by '?'.
std::string InertText(std::string_view text, LineBreaks breaks = LineBreaks::kKeep);

} // namespace platform
