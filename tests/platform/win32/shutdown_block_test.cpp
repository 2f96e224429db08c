/*
 * Checks that a ShutdownBlock holds up the end of a Windows session while it exists. The block
 * owns a hidden top-level window; the test sends it the messages the system would send and expects
 * a refusal each time, counted through the callback. Where Windows offers the query, the displayed
 * reason is read back too. Destroying the block must take the window with it.
 */
#include "platform/shutdown_block.h"
#include "platform/win32/utf16.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <windows.h>

// The session's end as the system announces it: WM_QUERYENDSESSION sent to
// every top-level window, which may answer "not now".
namespace {

using QueryReason = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);

constexpr char kReason[] = "スキャナのファームウェアをアップデートしています。";

// EnumWindows goes through top-level windows only, so a child or message-only window would not be
// found. Its callback is a plain function pointer that cannot capture, so the search travels
// through the LPARAM.
bool IsTopLevelWindowOfThisProcess(HWND window) {
  struct Search {
    HWND wanted;
    bool found = false;
  } search{window};
  ::EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD process = 0;
        ::GetWindowThreadProcessId(hwnd, &process);
        if (hwnd == s->wanted && process == ::GetCurrentProcessId()) {
          s->found = true;
        }
        // TRUE goes on with the enumeration; the result is kept in "found".
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(Win32ShutdownBlock, AHiddenTopLevelWindowSaysNotNowUntilTheBlockGoes) {
  HWND window = nullptr;
  // Atomic, so the count holds whichever thread the callback runs on.
  std::atomic<int> refusals{0};
  {
    const platform::ShutdownBlock block("Vistoria W ファームウェア アップデートツール", kReason,
                                        [&] { ++refusals; });
    // The handle is kept outside the block's scope so that it can be tested after the block is
    // gone.
    window = reinterpret_cast<HWND>(block.window());
    ASSERT_NE(window, nullptr) << block.failure();
    EXPECT_TRUE(IsTopLevelWindowOfThisProcess(window)); // asked when the session ends
    EXPECT_FALSE(::IsWindowVisible(window));
    for (const LPARAM why : {LPARAM{0}, LPARAM{ENDSESSION_LOGOFF}, LPARAM{ENDSESSION_CRITICAL}}) {
      EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, why), FALSE) << why;
    }
    // Another program's polite "please quit" does not end the hold.
    ::SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), FALSE);
    // Three refusals from the loop and one after WM_CLOSE.
    EXPECT_EQ(refusals, 4) << "told of every refusal";

    EXPECT_EQ(block.failure(), "");
    // The reason, where the system can show one (Wine has no such call).
    const auto query = reinterpret_cast<QueryReason>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
    // Looked up at run time, so the test still loads and passes where user32 lacks the function.
    if (query != nullptr) {
      wchar_t shown[256] = {};
      // Counted in characters, not bytes, and must match the array.
      DWORD size = 256;
      ASSERT_TRUE(query(window, shown, &size));
      EXPECT_EQ(platform::Utf16ToUtf8(shown), kReason);
    }
  }
  EXPECT_FALSE(::IsWindow(window));
}

TEST(Win32ShutdownBlock, BlocksComeAndGoOneAfterAnother) {
  // Each block is destroyed before the next is made, so what one leaves behind must not hinder its
  // successor. No callback is given here: refusing does not depend on one.
  for (int i = 0; i < 3; ++i) {
    const platform::ShutdownBlock block("tool", kReason);
    ASSERT_NE(block.window(), 0);
    EXPECT_EQ(::SendMessageW(reinterpret_cast<HWND>(block.window()), WM_QUERYENDSESSION, 0, 0), FALSE);
  }
}

} // namespace
