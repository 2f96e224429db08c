#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments, the program's own path first, in UTF-8: argv as
// it is on POSIX systems; on Windows the system's UTF-16 command line split
// as the C runtime splits it, since argv there holds only what the ANSI code
// page can (a folder named ファーム更新 would not survive).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The same as a C-style argc and argv (ended by a null pointer), valid while
// it lives.
class Utf8Argv {
public:
  Utf8Argv(int argc, char** argv);
  Utf8Argv(const Utf8Argv&) = delete;
  Utf8Argv& operator=(const Utf8Argv&) = delete;

  int argc() const noexcept { return static_cast<int>(args_.size()); }
  char** argv() noexcept { return pointers_.data(); }

private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

} // namespace platform
