/*
 * Keeps the argument strings and a null-ended array of pointers into them.
 */
#include "platform/command_line.h"

namespace platform {

Utf8Argv::Utf8Argv(int argc, char** argv) : args_(ProgramArguments(argc, argv)) {
  for (std::string& arg : args_) {
    pointers_.push_back(arg.data());
  }
  pointers_.push_back(nullptr);
}

} // namespace platform
