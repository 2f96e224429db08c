/*
 * Rereads the command line as UTF-16 for UTF-8 arguments; argv serves only if splitting fails.
 */
#include "platform/command_line.h"

#include "platform/win32/utf16.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(Utf16ToUtf8(wide[i]));
  }
  // One block holds the array and its strings, freed after copying.
  LocalFree(wide);
  return args;
}

} // namespace platform
