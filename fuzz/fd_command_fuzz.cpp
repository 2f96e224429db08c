// The image line splitter and the FD command builder with any image text:
// every command is "FD", the line and CR (a second CR for 16 bytes), within
// the 256-byte buffer; the lines and their CR LFs make up the image.
#include "update/fd_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  update::ImageLines lines(image);
  update::CommandBuffer buffer;
  std::string rebuilt;
  int count = 0;
  bool overlong = false;
  while (const std::optional<std::string_view> line = lines.Next()) {
    ++count;
    if (lines.number() != count || line->find("\r\n") != std::string_view::npos) {
      std::abort();
    }
    rebuilt.append(line->data(), line->size());
    rebuilt += "\r\n";
    buffer.fill('\x7f');
    const std::size_t n = update::BuildFdCommand(*line, buffer);
    if (line->size() > update::kMaxLineLength) {
      overlong = true;
      if (n != 0 || buffer[0] != '\0') {
        std::abort();
      }
      continue;
    }
    const std::size_t expected = line->size() + 3 + (line->size() + 3 == 16 ? 1 : 0);
    if (n != expected || n >= buffer.size() || buffer[n] != '\0' ||
        std::memcmp(buffer.data(), "FD", 2) != 0 ||
        std::memcmp(buffer.data() + 2, line->data(), line->size()) != 0 || buffer[line->size() + 2] != '\r' ||
        buffer[n - 1] != '\r') {
      std::abort();
    }
    if (update::LineProgress(lines.offset(), size) > 100) {
      std::abort();
    }
  }
  // The lines cover the image (the last one may lack its CR LF).
  if (size > 1) {
    if (count == 0 ||
        rebuilt.compare(0, std::min(rebuilt.size(), size), image.substr(0, rebuilt.size())) != 0 ||
        rebuilt.size() < size - 1) {
      std::abort();
    }
  } else if (count != 0) {
    std::abort();
  }
  if (update::FindOverlongLine(image).has_value() != overlong) {
    std::abort();
  }
  for (int firmware : {1, 2}) {
    const std::size_t n = update::BuildPdCommand(firmware, buffer);
    if (n != 3 || buffer[0] != 'P' || buffer[2] != static_cast<char>('0' + firmware - 1)) {
      std::abort();
    }
  }
  return 0;
}
