/*
 * Looks up one key by walking the text line by line, remembering whether the last section header
 * matched. ReadIniText loads a bounded part of the file and leaves all parsing to FindIniText. The
 * scan goes on after a match, because a later line can still turn a found value into a malformed
 * result; a section that appears twice is searched in both places.
 */
#include "platform/ini_text.h"

#include "platform/own_file.h"

namespace platform {

namespace {

constexpr std::size_t kMaxRead = 64 * 1024;

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

} // namespace

IniText FindIniText(std::string_view contents, std::string_view section, std::string_view key) {
  IniText malformed{IniText::Result::kMalformed, {}};
  // Notepad's "Unicode": every other byte NUL, which no line would match.
  if (contents.starts_with("\xFF\xFE") || contents.starts_with("\xFE\xFF") ||
      contents.find('\0') != std::string_view::npos) {
    malformed.problem = IniText::Problem::kUtf16;
    return malformed;
  }
  // Editors on Windows may start the file with a UTF-8 byte order mark.
  if (contents.starts_with("\xEF\xBB\xBF")) {
    contents.remove_prefix(3);
  }
  IniText found{IniText::Result::kNoKey, {}};
  bool inSection = false;
  for (int number = 1; !contents.empty(); ++number) {
    const std::size_t end = contents.find('\n');
    const std::string_view line = Trim(contents.substr(0, end));
    // A last line without LF gives npos: the line is then the whole rest, and emptying contents
    // ends the loop.
    contents = end == std::string_view::npos ? std::string_view{} : contents.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) {
        malformed.problem = IniText::Problem::kUnclosedSection;
        malformed.line = number;
        return malformed;
      }
      // For "[ Scan ]" close is 7, so the six characters between the brackets are trimmed to
      // "Scan". Text after the bracket is ignored.
      inSection = EqualsNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos || !EqualsNoCase(Trim(line.substr(0, equals)), key)) {
      continue;
    }
    const std::string value(Trim(line.substr(equals + 1)));
    // Tests the result and not the text, so an empty first value counts as found. Repeating the
    // same value is no conflict.
    if (found.result != IniText::Result::kFound) {
      found = {IniText::Result::kFound, value};
    } else if (value != found.value) {
      malformed.problem = IniText::Problem::kKeyTwice;
      malformed.value = found.value;
      malformed.other = value;
      malformed.line = number;
      return malformed;
    }
  }
  return found;
}

IniText ReadIniText(const std::string& path, std::string_view section, std::string_view key) {
  OwnFile file = OwnFile::OpenSettingsForReading(path);
  if (!file) {
    return {file.NotFound() ? IniText::Result::kNoFile : IniText::Result::kUnreadable, {}};
  }
  std::string contents;
  char chunk[4096];
  long n = 0;
  while (contents.size() < kMaxRead && (n = file.Read(chunk, sizeof chunk)) > 0) {
    contents.append(chunk, static_cast<std::size_t>(n));
  }
  // A failed read discards the chunks already collected, since a partial text could report the key
  // as missing.
  if (n < 0) {
    return {IniText::Result::kUnreadable, {}};
  }
  // The loop checks the size before each read, so short reads can overshoot: 65000 bytes held plus
  // 4096 read makes 69096, cut here to 65536.
  if (contents.size() > kMaxRead) {
    contents.resize(kMaxRead);
  }
  return FindIniText(contents, section, key);
}

} // namespace platform
