#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace sim {

// The file of --log: every command received, one numbered line each, bytes
// outside printable ASCII written as escapes. Appends; closed with the scope.
class CommandLog {
public:
  CommandLog() = default;
  ~CommandLog() { Close(); }
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  // Nothing to open for an empty path. False with a message otherwise.
  bool Open(const std::string& path, std::string* error);
  void Write(std::size_t number, std::string_view command);
  // A line of its own that is no command: "# " and the text.
  void Note(std::string_view text);
  void Close();

private:
  std::FILE* file_ = nullptr;
};

// Bytes outside printable ASCII as escapes (\r, \n, \\, \xNN).
std::string EscapedBytes(std::string_view bytes);

// The line for the numbered command, newline included.
std::string CommandLogLine(std::size_t number, std::string_view command);

} // namespace sim
