/*
 * Splits the process's command line into UTF-8 strings, program name first; a failed split gives
 * an empty list.
 */
#include "framework/win32/native_dialog.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <shellapi.h>

namespace win32ui {

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) {
    return args;
  }
  for (int i = 0; i < count; ++i) {
    args.push_back(platform::Utf16ToUtf8(argv[i]));
  }
  // The pointers and the strings share one block, so one LocalFree releases both.
  LocalFree(argv);
  return args;
}

} // namespace win32ui
