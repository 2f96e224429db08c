#include "platform/terminal.h"

#include <cstdlib>

#include <windows.h>

namespace platform {

namespace {

HANDLE HandleOf(StdStream stream) noexcept {
  switch (stream) {
  case StdStream::In:
    return ::GetStdHandle(STD_INPUT_HANDLE);
  case StdStream::Out:
    return ::GetStdHandle(STD_OUTPUT_HANDLE);
  case StdStream::Err:
    return ::GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

// Our texts are UTF-8: a console shows them only with its output code page
// set so. Done once, the first time anyone asks about the streams; the
// console's own page comes back at exit, as the shell that started us uses it
// too.
void UseUtf8Output() noexcept {
  static UINT pageBefore = 0;
  static const bool done = [] {
    pageBefore = ::GetConsoleOutputCP();
    if (pageBefore != 0 && pageBefore != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
      std::atexit([] { ::SetConsoleOutputCP(pageBefore); });
    }
    return true;
  }();
  static_cast<void>(done);
}

} // namespace

bool IsTerminal(StdStream stream) noexcept {
  UseUtf8Output();
  ::DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

std::size_t TerminalColumns(StdStream stream) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(HandleOf(stream), &info)) {
    return 0;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

// The console's own pager (more) would read the text in the console's code
// page and mangle it: the caller prints the text itself.
bool ShowInPager(const std::string&) {
  return false;
}

} // namespace platform
