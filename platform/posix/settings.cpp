/*
 * Reads one integer from an INI file, opening and scanning the file afresh on each call, so
 * nothing is kept between calls. Lines go by one at a time: a header switches the section match on
 * or off, and keys are compared only while it is on. The first matching key ends the scan and its
 * value becomes the result. Section and key names match without regard to case, and the caller's
 * default is returned when nothing is found.
 */
#include "platform/settings.h"

#include "platform/last_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace platform {

namespace {

// Trims blanks at both ends of [begin, end) in place.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) {
    ++begin;
  }
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) {
    --end;
  }
}

bool EqualsNoCase(const char* begin, const char* end, const char* name) {
  const std::size_t n = static_cast<std::size_t>(end - begin);
  // The length test keeps a prefix from matching: without it "Port" in the file would match the
  // key "PortNumber".
  return std::strlen(name) == n && ::strncasecmp(begin, name, n) == 0;
}

// Windows reads the leading decimal number and gives 0 for a value that has
// none; a value that starts with a digit sequence gives that number.
unsigned ParseValue(const char* begin, const char* end, int defaultValue) {
  // Empty text gives the default, while "abc" gives 0, "12abc" gives 12 and "-1" wraps to the
  // largest unsigned value.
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

} // namespace

unsigned GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                               const char* fileName) noexcept {
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    return static_cast<unsigned>(defaultValue);
  }
  std::FILE* f = std::fopen(fileName, "r");
  if (f == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return static_cast<unsigned>(defaultValue);
  }
  unsigned result = static_cast<unsigned>(defaultValue);
  bool inSection = false;
  char line[1024];
  bool first = true;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const char* begin = line;
    // Editors on Windows may start the file with a UTF-8 byte order mark.
    if (first && std::strncmp(begin, "\xEF\xBB\xBF", 3) == 0) {
      begin += 3;
    }
    first = false;
    const char* end = line + std::strlen(line);
    // Must be worked out before the trimming takes the newline away. A last line without a newline
    // still counts when reading it reached the end of the file.
    const bool complete = end > begin && end[-1] == '\n';
    Trim(begin, end);
    if (!complete && !std::feof(f)) {
      // Overlong line: skip the rest of it.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    if (begin == end || *begin == ';' || *begin == '#') {
      continue;
    }
    if (*begin == '[') {
      const char* close =
          static_cast<const char*>(std::memchr(begin, ']', static_cast<std::size_t>(end - begin)));
      // A header with no closing bracket leaves the current section as it was.
      if (close != nullptr) {
        const char* nameBegin = begin + 1;
        const char* nameEnd = close;
        Trim(nameBegin, nameEnd);
        inSection = EqualsNoCase(nameBegin, nameEnd, section);
      }
      continue;
    }
    if (!inSection) {
      continue;
    }
    const char* eq = static_cast<const char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
    if (eq == nullptr) {
      continue;
    }
    const char* keyBegin = begin;
    const char* keyEnd = eq;
    Trim(keyBegin, keyEnd);
    if (EqualsNoCase(keyBegin, keyEnd, key)) {
      const char* valueBegin = eq + 1;
      const char* valueEnd = end;
      Trim(valueBegin, valueEnd);
      result = ParseValue(valueBegin, valueEnd, defaultValue);
      // The first match wins, even when its value is empty and gives the default.
      break;
    }
  }
  std::fclose(f);
  return result;
}

} // namespace platform
