#include "platform/terminal.h"
#include "platform/utf8_tail.h"
#include "platform/win32/console_input.h"
#include "platform/win32/utf16.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

#include <windows.h>

namespace platform {

namespace {

// A console takes UTF-16 through WriteConsoleW whatever its code page; the C
// runtime's narrow writes are decoded by page or locale, which may not be UTF-8.
// A console control handler may print while the main thread does: each call
// holds the buffer's lock.
class ConsoleBuffer final : public std::streambuf {
public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
  int_type overflow(int_type c) override {
    const std::lock_guard lock(mutex_);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pending_.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* data, std::streamsize n) override {
    const std::lock_guard lock(mutex_);
    pending_.append(data, static_cast<std::size_t>(n));
    return n;
  }

  // Whole characters go out; a sequence cut by the caller waits for its rest.
  int sync() override {
    const std::lock_guard lock(mutex_);
    const std::size_t ready = pending_.size() - Utf8IncompleteTail(pending_);
    if (ready == 0) {
      return 0;
    }
    const std::wstring text = Utf8ToUtf16(std::string_view(pending_).substr(0, ready));
    pending_.erase(0, ready);
    const wchar_t* next = text.data();
    ::DWORD left = static_cast<::DWORD>(text.size());
    while (left > 0) {
      ::DWORD written = 0;
      if (!::WriteConsoleW(console_, next, left, &written, nullptr) || written == 0) {
        return -1;
      }
      next += written;
      left -= written;
    }
    return 0;
  }

private:
  HANDLE console_;
  std::mutex mutex_;
  std::string pending_;
};

class ConsoleStream final : public std::ostream {
public:
  explicit ConsoleStream(HANDLE console) : std::ostream(nullptr), buffer_(console) {
    rdbuf(&buffer_);
    setf(std::ios::unitbuf); // shown at once, in order with the other stream
  }

private:
  ConsoleBuffer buffer_;
};

// The console itself, whatever the standard streams were given.
class ConsoleTerminal final : public PersonTerminal {
public:
  explicit ConsoleTerminal(HANDLE console) : console_(console), stream_(console) {}
  ~ConsoleTerminal() override { ::CloseHandle(console_); }
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  std::ostream& Out() override { return stream_; }
  std::size_t Columns() const override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console_, &info)) {
      return 0;
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
  }

private:
  HANDLE console_;
  ConsoleStream stream_;
};

} // namespace

std::unique_ptr<PersonTerminal> OpenPersonTerminal() {
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  if (!IsConsole(console)) {
    ::CloseHandle(console);
    return nullptr;
  }
  return std::make_unique<ConsoleTerminal>(console);
}

std::ostream& TextStream(StdStream stream) {
  if (stream == StdStream::Err) {
    static const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!IsConsole(err)) {
      return std::cerr;
    }
    static ConsoleStream console(err);
    return console;
  }
  static const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(out)) {
    return std::cout;
  }
  static ConsoleStream console(out);
  return console;
}

} // namespace platform
