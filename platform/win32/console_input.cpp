#include "platform/win32/console_input.h"

#include "platform/terminal.h"
#include "platform/win32/utf16.h"

#include <iostream>
#include <streambuf>
#include <string>

#include <windows.h>

namespace platform {

namespace {

constexpr wchar_t kEndOfInput = 0x1A; // Ctrl+Z

// The console's typed lines as UTF-8. A cooked console hands over a whole
// line at a time, CR LF included; a character that the system splits into a
// surrogate pair may come in two reads.
class ConsoleInputBuffer final : public std::streambuf {
public:
  explicit ConsoleInputBuffer(HANDLE console) : console_(console) {}

protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      if (ended_) {
        return traits_type::eof();
      }
      wchar_t wide[256];
      ::DWORD n = 0;
      if (!::ReadConsoleW(console_, wide, 256, &n, nullptr) || n == 0) {
        ended_ = true;
        continue;
      }
      std::wstring text = pendingHigh_ + std::wstring(wide, n);
      pendingHigh_.clear();
      if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        pendingHigh_ = text.back();
        text.pop_back();
      }
      if (atLineStart_ && !text.empty() && text.front() == kEndOfInput) {
        ended_ = true;
        continue;
      }
      std::wstring line;
      for (const wchar_t c : text) {
        if (c != L'\r') {
          line.push_back(c);
        }
      }
      if (!line.empty()) {
        atLineStart_ = line.back() == L'\n';
      }
      bytes_ = Utf16ToUtf8(line);
      setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }
    return traits_type::to_int_type(*gptr());
  }

private:
  HANDLE console_;
  std::string bytes_;
  std::wstring pendingHigh_;
  bool atLineStart_ = true;
  bool ended_ = false;
};

class ConsoleInput final : public std::istream {
public:
  explicit ConsoleInput(HANDLE console) : std::istream(nullptr), buffer_(console) { rdbuf(&buffer_); }

private:
  ConsoleInputBuffer buffer_;
};

} // namespace

bool IsConsole(HANDLE handle) noexcept {
  ::DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

std::unique_ptr<std::istream> MakeConsoleInput(HANDLE console) {
  return std::make_unique<ConsoleInput>(console);
}

std::istream& TextInput() {
  static const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) {
    return std::cin;
  }
  static ConsoleInput console(in);
  return console;
}

// Started from Explorer, the program is the only one on a console window of
// its own: a shell or another program that started it would be listed too.
// A console whose window nobody sees (hidden, or Wine's on a Unix terminal,
// which stays when the program ends) keeps nothing for anyone to read.
bool ConsoleClosesWithProgram() noexcept {
  const HWND window = ::GetConsoleWindow();
  if (!IsConsole(::GetStdHandle(STD_INPUT_HANDLE)) || window == nullptr || !::IsWindowVisible(window)) {
    return false;
  }
  ::DWORD processes[2] = {};
  return ::GetConsoleProcessList(processes, 2) == 1;
}

void WaitForKeyPress() noexcept {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  ::DWORD mode = 0;
  if (!::GetConsoleMode(in, &mode)) {
    return;
  }
  ::FlushConsoleInputBuffer(in);
  ::SetConsoleMode(in, 0);
  for (;;) {
    INPUT_RECORD record{};
    ::DWORD n = 0;
    if (!::ReadConsoleInputW(in, &record, 1, &n) || n == 0) {
      break;
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const bool modifier = key.wVirtualKeyCode == VK_SHIFT || key.wVirtualKeyCode == VK_CONTROL ||
                          key.wVirtualKeyCode == VK_MENU;
    if (record.EventType == KEY_EVENT && key.bKeyDown && !modifier) {
      break;
    }
  }
  ::SetConsoleMode(in, mode);
}

} // namespace platform
