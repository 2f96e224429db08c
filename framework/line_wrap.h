#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a UTF-8 text (CR LF, LF or CR ends) as a box shows them: a
// line that fits `maxWidth` stays whole; a longer one is broken at the last
// character that still fits, never inside a character, and not before a
// closing mark (。、」 …) that would start the next line. `width` measures
// a piece of text in the same units as maxWidth.
std::vector<std::string> WrapLines(std::string_view text, int maxWidth,
                                   const std::function<int(std::string_view)>& width);
