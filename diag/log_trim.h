#pragma once

#include <cstdint>
#include <string_view>

// How the error log is held at about 100 KB. Read from its start in pieces as
// a text file is read (each up to and including the next LF, at most 255
// characters, a CR LF pair counting as one), a file above the threshold keeps
// the pieces that end within the retained tail of its end.
// The same result comes from the file's last bytes alone: the first piece
// kept is the one holding the byte at size - tail, and it starts a whole
// number of reading units after the line start before it.
namespace errlog {

inline constexpr std::uint64_t kTrimThreshold = 102400; // a larger file is trimmed first
inline constexpr std::uint64_t kRetainedTail = 81920;   // pieces ending this close to the end stay
inline constexpr std::uint64_t kReadUnit = 255;         // longest piece
// The most a trim reads: as much as the smallest file that is trimmed.
inline constexpr std::uint64_t kTrimWindow = kTrimThreshold + 1;

// The offset at which the kept text starts, for a file of the given size
// (above the threshold) whose last tail.size() bytes are tail, tail.size()
// being min(size, kTrimWindow). Exact whenever the window holds a line end
// before the cut or the whole file; a line that straddles the cut and began
// before the window cannot be placed, and then the kept text is exactly the
// retained tail.
std::uint64_t RetainedStart(std::uint64_t size, std::string_view tail) noexcept;

} // namespace errlog
