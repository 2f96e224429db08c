// The communication history's recording and rendering with any frames: any
// direction, any length (negative and far above the 128 kept bytes), any
// bytes. Each rendered line must fit its 255 characters and hold no bracket
// that is not part of a byte name.
#include "device/history.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every byte name is "[...]" or one character that is no bracket; after the
// "[%010d]d(....)" head, brackets must pair up.
bool BracketsPair(const char* line, int length) {
  int depth = 0;
  for (int i = 0; i < length; ++i) {
    if (line[i] == '[') {
      if (depth != 0) {
        return false;
      }
      depth = 1;
    } else if (line[i] == ']') {
      if (depth != 1) {
        return false;
      }
      depth = 0;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CommHistory history;
  std::size_t p = 0;
  // Records: direction selector, 4 bytes of length, 1 byte of data count, data.
  while (p + 6 <= size) {
    const std::uint8_t kind = data[p];
    std::int32_t length;
    std::memcpy(&length, data + p + 1, sizeof length);
    const std::size_t available = std::min<std::size_t>(data[p + 5], size - p - 6);
    const std::uint8_t* bytes = data + p + 6;
    // The recorder reads at most min(length, 128) bytes: give it that many.
    std::uint8_t frame[CommHistory::kDataSize] = {};
    std::memcpy(frame, bytes, std::min<std::size_t>(available, sizeof frame));
    switch (kind % 4) {
    case 0:
      history.Record(CommHistory::kSent, length, frame);
      break;
    case 1:
      history.Record(CommHistory::kReceived, length, frame);
      break;
    case 2: {
      char note[CommHistory::kDataSize + 1] = {};
      std::memcpy(note, frame, std::min<std::size_t>(available, CommHistory::kDataSize));
      history.RecordNote(note);
      break;
    }
    default: {
      char text[300] = {};
      std::memcpy(text, bytes, std::min<std::size_t>(available, sizeof text - 1));
      history.SetVersionText(text);
      if (std::strlen(history.VersionText()) > 127) {
        std::abort();
      }
      break;
    }
    }
    p += 6 + available;
  }
  const int count = history.Count();
  if (count < 0 || count > CommHistory::kSlots - 1) {
    std::abort();
  }
  for (int i = -1; i <= count; ++i) {
    char line[CommHistory::kLineSize];
    std::memset(line, 0x55, sizeof line);
    const int n = history.FormatEntry(i, line);
    if (n < 0 || n > CommHistory::kLineSize - 1 || std::strlen(line) != static_cast<std::size_t>(n)) {
      std::abort();
    }
    if ((i < 0 || i >= count) && n != 0) {
      std::abort();
    }
    // After "[offset]" comes the direction. A note's text is the note's own;
    // only frames are held to the naming rule.
    const char* head = static_cast<const char*>(std::memchr(line, ']', static_cast<std::size_t>(n)));
    if (n > 0 && head == nullptr) {
      std::abort();
    }
    if (head != nullptr && head + 1 < line + n && head[1] != ';') {
      const int start = static_cast<int>(head + 1 - line);
      if (!BracketsPair(line + start, n - start)) {
        std::abort();
      }
    }
  }
  return 0;
}
