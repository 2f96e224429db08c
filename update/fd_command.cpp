/*
 * Turns an image's text into the commands a run sends. ImageLines cuts the text in place, and
 * BuildFdCommand wraps one line at a time in the caller's fixed buffer. FindOverlongLine walks the
 * same splitter, so it judges the very lines a sender using ImageLines gets.
 */
#include "update/fd_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace update {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kCr = '\r';
// The scanner takes a command of exactly 16 bytes for something else; such
// an FD gets a second CR.
constexpr std::size_t kAmbiguousLength = 16;

} // namespace

std::optional<std::string_view> ImageLines::Next() noexcept {
  const std::size_t size = image_.size();
  if (size <= 1) {
    return std::nullopt;
  }
  // The first line is given even when it is empty. After it, a single leftover byte is no line:
  // with size 10 and offset 9 the walk ends.
  if (number_ > 0 && offset_ + 1 >= size) {
    return std::nullopt;
  }
  const std::size_t end = std::min(image_.find(kCrLf, offset_), size);
  const std::string_view line = image_.substr(offset_, end - offset_);
  offset_ += line.size() + kCrLf.size();
  ++number_;
  return line;
}

std::size_t BuildFdCommand(std::string_view line, CommandBuffer& buffer) noexcept {
  buffer[0] = '\0';
  if (line.size() > kMaxLineLength) {
    return 0;
  }
  std::size_t length = 0;
  buffer[length++] = 'F';
  buffer[length++] = 'D';
  std::memcpy(buffer.data() + length, line.data(), line.size());
  length += line.size();
  buffer[length++] = kCr;
  // A 13-byte line makes 2 + 13 + 1 = 16 bytes and so goes out as 17.
  if (length == kAmbiguousLength) {
    buffer[length++] = kCr;
  }
  buffer[length] = '\0';
  return length;
}

std::size_t BuildPdCommand(int firmware, CommandBuffer& buffer) noexcept {
  const int written = std::snprintf(buffer.data(), buffer.size(), "PD%1d", firmware - 1);
  return written < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(written), buffer.size() - 1);
}

std::optional<OverlongLine> FindOverlongLine(std::string_view image) noexcept {
  ImageLines lines(image);
  while (const std::optional<std::string_view> line = lines.Next()) {
    if (line->size() > kMaxLineLength) {
      return OverlongLine{lines.number(), line->size()};
    }
  }
  return std::nullopt;
}

unsigned LineProgress(std::size_t offset, std::size_t size) noexcept {
  if (size == 0) {
    return 100;
  }
  // 64 bits wide, so that the multiplication by 100 cannot overflow where size_t has 32.
  const std::uint64_t done = std::min(offset, size);
  return static_cast<std::uint32_t>(done * 100 / size);
}

} // namespace update
