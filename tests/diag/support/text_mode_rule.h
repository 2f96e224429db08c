#pragma once

#include "diag/log_trim.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tq::test {

// The trim as written, read as a text file is: from the file's start in
// pieces of at most 255 characters, each up to and including a line end,
// where a CR followed by a LF is one character (the line end) and a lone CR
// an ordinary one. Each piece that ends (the byte offset just past it) less
// than the retained tail before the end of the file is kept, as the bytes it
// was read from.
inline std::string KeptByTheTextModeRule(const std::string& file) {
  const std::size_t size = file.size();
  std::string kept;
  std::size_t position = 0;
  while (position < size) {
    std::size_t end = position;
    for (std::size_t characters = 0; end < size && characters < 255; ++characters) {
      if (file[end] == '\r' && end + 1 < size && file[end + 1] == '\n') {
        end += 2;
        break;
      }
      if (file[end++] == '\n') {
        break;
      }
    }
    if (size - end < errlog::kRetainedTail) {
      kept += file.substr(position, end - position);
    }
    position = end;
  }
  return kept;
}

} // namespace tq::test
