#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text helpers of the console backend. Dialog texts are UTF-8, but version
// fields come from the scanner and may hold any byte.
namespace console {

// A JSON string literal, quotes included: ", \ and control characters escaped,
// bidirectional controls too (\u202e), UTF-8 kept as it is, every byte that
// is not valid UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text);

// The text as a terminal may print it: valid UTF-8, CR LF and lone CR turned
// into line feeds, other control characters (escape sequences above all) and
// bidirectional controls replaced by '?' (platform::InertText).
std::string TerminalText(std::string_view text);

// Columns the text takes on a terminal: wide East Asian characters count two.
std::size_t DisplayWidth(std::string_view text);

// The text padded with blanks to at least `width` columns.
std::string PadRight(std::string_view text, std::size_t width);

// Lines split at '\n' (an empty text gives one empty line).
std::vector<std::string> SplitLines(std::string_view text);

// One line (no '\n') cut into pieces of at most `width` columns, only between
// characters and never so that a piece starts with closing punctuation such
// as "。" or "）" (the framework's WrapLines). A line that fits stays whole; a
// width of 0 means unlimited.
std::vector<std::string> Wrap(std::string_view line, std::size_t width);

// Every line of the text wrapped, in order.
std::vector<std::string> WrapLines(std::string_view text, std::size_t width);

// The full-width forms of ASCII (ＯＫ, １, ｙｅｓ) as ASCII and the ideographic
// space as a blank, as a Japanese input method may type them; nothing else
// changed.
std::string HalfWidth(std::string_view text);

// CR LF and lone CR turned into LF; nothing else changed.
std::string UnixLineEnds(std::string_view text);

} // namespace console
