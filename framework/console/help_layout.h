#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// A help text fitted to a terminal of `columns` (0: as it is). Each line that
// does not fit is broken as the boxes break theirs (console::Wrap), and its
// further lines start where its description does: after its first gap of two
// or more blanks (an option's description), after a label and the command
// it introduces ("使い方: rv38-update-cli "), else under its first character.
// Where that leaves too little room the lines start further left.
std::vector<std::string> FitHelp(std::string_view text, std::size_t columns);

} // namespace console
