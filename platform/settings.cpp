#include "platform/settings.h"

#include "platform/last_error.h"
#include "platform/own_file.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kMaxLine = 1023; // a longer line is skipped whole
// The most that is read: a settings file holds a few lines, and a huge one
// (or a sparse file of gigabytes) must cost no more than a small one.
constexpr std::size_t kMaxRead = 64 * 1024;

// Trims blanks at both ends of [begin, end) in place.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) {
    ++begin;
  }
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) {
    --end;
  }
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(const char* begin, const char* end, const char* name) {
  const std::size_t n = static_cast<std::size_t>(end - begin);
  if (std::strlen(name) != n) {
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldAscii(begin[i]) != FoldAscii(name[i])) {
      return false;
    }
  }
  return true;
}

// Windows reads the leading decimal number and gives 0 for a value that has
// none; a value that starts with a digit sequence gives that number.
unsigned ParseValue(const char* begin, const char* end, int defaultValue) {
  if (begin == end) {
    return static_cast<unsigned>(defaultValue);
  }
  char buf[64];
  const std::size_t n = static_cast<std::size_t>(end - begin) < sizeof buf - 1
                            ? static_cast<std::size_t>(end - begin)
                            : sizeof buf - 1;
  std::memcpy(buf, begin, n);
  buf[n] = '\0';
  return static_cast<unsigned>(std::strtol(buf, nullptr, 10));
}

// The settings reader's verdict on one line.
struct LineScan {
  bool inSection = false;
  bool found = false;
  unsigned value = 0;
};

// Looks at one line (without its LF); a NUL byte is an ordinary byte here, so
// it never hides the rest of the line or the next one.
void ScanLine(const char* begin, const char* end, const char* section, const char* key, int defaultValue,
              LineScan* scan) {
  Trim(begin, end);
  if (begin == end || *begin == ';' || *begin == '#') {
    return;
  }
  if (*begin == '[') {
    const char* close =
        static_cast<const char*>(std::memchr(begin, ']', static_cast<std::size_t>(end - begin)));
    if (close != nullptr) {
      const char* nameBegin = begin + 1;
      const char* nameEnd = close;
      Trim(nameBegin, nameEnd);
      scan->inSection = EqualsNoCase(nameBegin, nameEnd, section);
    }
    return;
  }
  if (!scan->inSection) {
    return;
  }
  const char* eq = static_cast<const char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
  if (eq == nullptr) {
    return;
  }
  const char* keyBegin = begin;
  const char* keyEnd = eq;
  Trim(keyBegin, keyEnd);
  if (EqualsNoCase(keyBegin, keyEnd, key)) {
    const char* valueBegin = eq + 1;
    const char* valueEnd = end;
    Trim(valueBegin, valueEnd);
    scan->value = ParseValue(valueBegin, valueEnd, defaultValue);
    scan->found = true;
  }
}

} // namespace

unsigned GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                               const char* fileName) noexcept {
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    return static_cast<unsigned>(defaultValue);
  }
  OwnFile file = OwnFile::OpenForReading(fileName);
  if (!file) {
    SetLastError(file.NotFound() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return static_cast<unsigned>(defaultValue);
  }
  LineScan scan;
  char chunk[4096];
  char line[kMaxLine];
  std::size_t lineLength = 0;
  bool overlong = false; // the line at hand is longer than kMaxLine: skipped whole
  bool first = true;
  auto finishLine = [&] {
    const char* begin = line;
    // Editors on Windows may start the file with a UTF-8 byte order mark.
    if (first && lineLength >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
      begin += 3;
    }
    first = false;
    if (!overlong) {
      ScanLine(begin, line + lineLength, section, key, defaultValue, &scan);
    }
    lineLength = 0;
    overlong = false;
  };
  long n;
  std::size_t read = 0;
  while (!scan.found && read < kMaxRead && (n = file.Read(chunk, sizeof chunk)) > 0) {
    read += static_cast<std::size_t>(n);
    for (long i = 0; i < n && !scan.found; ++i) {
      if (chunk[i] == '\n') {
        finishLine();
      } else if (lineLength < sizeof line) {
        line[lineLength++] = chunk[i];
      } else {
        overlong = true;
      }
    }
  }
  // The last line counts unless the limit cut it.
  if (!scan.found && (lineLength > 0 || overlong) && file.size() <= read) {
    finishLine();
  }
  return scan.found ? scan.value : static_cast<unsigned>(defaultValue);
}

} // namespace platform
