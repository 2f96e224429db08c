/*
 * Holds off the end of the Windows session for as long as a ShutdownBlock lives. A thread of its
 * own owns a hidden window and runs its message loop; the window answers no when the system asks
 * whether the session may end, and then calls onRefused. The constructor waits until that thread
 * reports a window or a failure, and the destructor ends the window and joins the thread.
 */
#include "platform/shutdown_block.h"

#include "platform/win32/utf16.h"

#include <functional>
#include <future>
#include <thread>

#include <windows.h>

namespace platform {

namespace {

constexpr wchar_t kClassName[] = L"tq-shutdown-block";
// Ends the window; WM_CLOSE does not, as a polite "please quit" from another
// program must not end the hold.
constexpr UINT kEndMessage = WM_APP + 1;

LRESULT CALLBACK BlockProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  // Keeps the pointer given to CreateWindowExW, so that later messages find the callback. The
  // default handling has to follow, as its result lets the creation go on.
  case WM_NCCREATE:
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  // The callback runs here, on the window's thread, and the system waits for the answer meanwhile,
  // so it should be quick. It must not destroy the ShutdownBlock, whose destructor joins this very
  // thread.
  case WM_QUERYENDSESSION:
    if (const auto* onRefused =
            reinterpret_cast<std::function<void()>*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        onRefused != nullptr && *onRefused) {
      (*onRefused)();
    }
    return FALSE;
  case WM_ENDSESSION:
    return 0; // ended anyway (forced): nothing is left to do
  case WM_CLOSE:
    return 0;
  case kEndMessage:
    ::ShutdownBlockReasonDestroy(hwnd);
    ::DestroyWindow(hwnd);
    return 0;
  case WM_DESTROY:
    ::PostQuitMessage(0);
    return 0;
  default:
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

bool RegisterBlockClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BlockProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  // The class stays registered for the process, so a second ShutdownBlock finds it there, which is
  // as good as success.
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

struct Started {
  HWND window = nullptr;
  std::string failure;
};

} // namespace

struct ShutdownBlock::State {
  std::function<void()> onRefused;
  std::thread thread;
  HWND window = nullptr;
};

ShutdownBlock::ShutdownBlock(const std::string& title, const std::string& reason,
                             std::function<void()> onRefused)
    : state_(std::make_unique<State>()) {
  state_->onRefused = std::move(onRefused);
  std::promise<Started> started;
  std::future<Started> result = started.get_future();
  // The thread gets the address of the callback inside State, which lives on the heap and is freed
  // only after the join.
  state_->thread = std::thread([started = std::move(started), onRefused = &state_->onRefused,
                                wideTitle = Utf8ToUtf16(title), wideReason = Utf8ToUtf16(reason)]() mutable {
    Started s;
    // Top-level, never shown: a message-only window is not asked when the
    // session ends.
    s.window = RegisterBlockClass()
                   ? ::CreateWindowExW(0, kClassName, wideTitle.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                       nullptr, ::GetModuleHandleW(nullptr), onRefused)
                   : nullptr;
    if (s.window == nullptr) {
      s.failure =
          "no window to hold off the end of the session (error " + std::to_string(::GetLastError()) + ")";
      started.set_value(std::move(s));
      return;
    }
    // Shown where the system can (Wine cannot); the answer holds off the end
    // of the session either way.
    ::ShutdownBlockReasonCreate(s.window, wideReason.c_str());
    // Reported before the loop starts; a message posted from now on waits in this thread's queue.
    started.set_value(std::move(s));
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  });
  Started s = result.get();
  state_->window = s.window;
  failure_ = std::move(s.failure);
}

// Only the thread that made a window may destroy it, so the request is posted. It leads to
// WM_DESTROY, then to the quit message that ends the loop, and the join returns. Without a window
// the thread has already finished or is about to.
ShutdownBlock::~ShutdownBlock() {
  if (state_->window != nullptr) {
    ::PostMessageW(state_->window, kEndMessage, 0, 0);
  }
  state_->thread.join();
}

std::intptr_t ShutdownBlock::window() const noexcept {
  return reinterpret_cast<std::intptr_t>(state_->window);
}

} // namespace platform
