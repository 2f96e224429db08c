#include "diag/log_trim.h"

namespace errlog {

std::uint64_t RetainedStart(std::uint64_t size, std::string_view tail) noexcept {
  if (size <= kRetainedTail) {
    return 0;
  }
  const std::uint64_t cut = size - kRetainedTail; // the first retained piece holds this byte
  const std::uint64_t windowStart = size - tail.size();
  if (cut < windowStart) {
    return cut; // no window to look into: keep the tail as it is
  }
  // The last LF before the cut starts the line that the cut falls in.
  const auto before = static_cast<std::size_t>(cut - windowStart);
  std::uint64_t lineStart = 0;
  if (const std::size_t lf = tail.substr(0, before).rfind('\n'); lf != std::string_view::npos) {
    lineStart = windowStart + lf + 1;
  } else if (windowStart != 0) {
    return cut;
  }
  const std::uint64_t start = lineStart + (cut - lineStart) / kReadUnit * kReadUnit;
  // Read as text, CR LF is one character: a piece never ends between them, so
  // no piece starts at the LF; the piece before it takes the pair.
  const auto at = static_cast<std::size_t>(start - windowStart);
  if (start > lineStart && tail[at] == '\n' && tail[at - 1] == '\r') {
    return start - kReadUnit;
  }
  return start;
}

} // namespace errlog
