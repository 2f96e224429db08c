#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The image's text split into lines and each line turned into its "FD"
// command. Pure functions: no device, no dialog.
namespace update {

// Every command is built in a buffer of this size, terminator included.
inline constexpr std::size_t kCommandCapacity = 256;
using CommandBuffer = std::array<char, kCommandCapacity>;

// "FD", the line, its CR and the terminator must fit the buffer.
inline constexpr std::size_t kMaxLineLength = kCommandCapacity - 4;

// The lines of an image in the order they are sent: from offset 0, each up
// to the next CR LF or to the image's end, the next one starting past the
// CR LF. At least one line; no more once the offset reaches size - 1. An
// image of one byte (or none) has no lines. The text is used in place.
class ImageLines {
public:
  explicit ImageLines(std::string_view image) noexcept : image_(image) {}

  // The next line without its CR LF, or nothing when the image is done.
  std::optional<std::string_view> Next() noexcept;

  // The offset past the last line returned and its CR LF; may lie up to 2
  // bytes beyond the image's end when the last line has no CR LF.
  std::size_t offset() const noexcept { return offset_; }
  // Number of the last line returned, from 1.
  int number() const noexcept { return number_; }

private:
  std::string_view image_;
  std::size_t offset_ = 0;
  int number_ = 0;
};

// Builds "FD" + line + CR, and a second CR when that text is exactly 16
// bytes long, NUL-terminated in `buffer`. Returns the command's length
// without terminator; 0 (buffer emptied) when the line is longer than
// kMaxLineLength.
std::size_t BuildFdCommand(std::string_view line, CommandBuffer& buffer) noexcept;

// Builds "PD0" (firmware 1) or "PD1" (firmware 2); returns its length.
std::size_t BuildPdCommand(int firmware, CommandBuffer& buffer) noexcept;

struct OverlongLine {
  int number;         // from 1
  std::size_t length; // without CR LF
};

// The first line that ImageLines would give that is longer than
// kMaxLineLength, or nothing when every line fits.
std::optional<OverlongLine> FindOverlongLine(std::string_view image) noexcept;

// Progress after a line: 100 * offset / size, truncated, the offset taken
// at most to the image's end so that a last line without CR LF gives 100.
unsigned LineProgress(std::size_t offset, std::size_t size) noexcept;

} // namespace update
