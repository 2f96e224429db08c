#include "platform/terminal.h"
#include "platform/win32/console_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <windows.h>

// A console of the test's own, typed into through its input buffer.
namespace {

class Win32Console : public ::testing::Test {
protected:
  void SetUp() override {
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    in_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in_, INVALID_HANDLE_VALUE);
    ::SetStdHandle(STD_INPUT_HANDLE, in_);
  }
  void TearDown() override {
    ::CloseHandle(in_);
    ::FreeConsole();
  }

  // Key presses and releases of each character, as a keyboard gives them.
  void Type(const std::wstring& text) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t c : text) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        r.Event.KeyEvent.uChar.UnicodeChar = c;
        records.push_back(r);
      }
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }

  HANDLE in_ = INVALID_HANDLE_VALUE;
};

TEST_F(Win32Console, TypedLinesArriveAsUtf8WhateverTheCodePage) {
  ::SetConsoleCP(932);
  Type(L"\uFF2F\uFF2B\r"             // ＯＫ
       L"\u540C\u610F\u3059\u308B\r" // 同意する
       L"\U00020BB7\r"               // 𠮷, a surrogate pair
       L"\x1A\r");                   // Ctrl+Z: the end
  const auto input = platform::MakeConsoleInput(in_);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(*input, line)) {
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ＯＫ", "同意する", "𠮷"}));
}

TEST_F(Win32Console, AConsoleOfTheProgramsOwnWaitsForAKeyBeforeItCloses) {
  EXPECT_TRUE(platform::ConsoleClosesWithProgram());
  // Keys typed before the wait do not end it; one typed while it waits does.
  Type(L"\r");
  auto waited = std::async(std::launch::async, [] { platform::WaitForKeyPress(); });
  while (waited.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    Type(L"x");
  }
  ::SetStdHandle(STD_INPUT_HANDLE, nullptr);
  EXPECT_FALSE(platform::ConsoleClosesWithProgram()) << "without a console on standard input";
}

} // namespace
