/*
 * Writes received commands and notes to an append-only text file, flushing after each line; with
 * no file open, Write and Note do nothing.
 */
#include "sim/command_log.h"

namespace sim {

bool CommandLog::Open(const std::string& path, std::string* error) {
  Close();
  if (path.empty()) {
    return true;
  }
  // The "e" in the mode, a glibc extension, closes the descriptor in programs started by exec.
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr && error) {
    *error = "cannot open log " + path;
  }
  return file_ != nullptr;
}

void CommandLog::Write(std::size_t number, std::string_view command) {
  if (file_) {
    const std::string line = CommandLogLine(number, command);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }
}

void CommandLog::Note(std::string_view text) {
  if (file_) {
    const std::string line = "# " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }
}

void CommandLog::Close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

std::string CommandLogLine(std::size_t number, std::string_view command) {
  return std::to_string(number) + " " + EscapedBytes(command) + "\n";
}

std::string EscapedBytes(std::string_view bytes) {
  std::string line;
  // unsigned char puts bytes from 0x80 above 0x7E, so 0xE9 becomes \xE9 and not a negative number.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\\') {
      // Doubling the backslash keeps a real one apart from the start of an escape.
      line += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      line += hex;
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

} // namespace sim
