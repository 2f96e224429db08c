#include "framework/win32/native_front.h"

#include <windows.h>

namespace win32ui {

namespace {

BOOL CALLBACK FindInputWindow(HWND window, LPARAM found) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) {
    return TRUE;
  }
  if (IsIconic(window)) {
    ShowWindowAsync(window, SW_RESTORE);
  }
  // Top-level windows come in Z order: the first enabled one is in front.
  if (IsWindowEnabled(window) && *reinterpret_cast<HWND*>(found) == nullptr) {
    *reinterpret_cast<HWND*>(found) = window;
  }
  return TRUE;
}

} // namespace

void BringProcessToFront() {
  HWND front = nullptr;
  EnumWindows(FindInputWindow, reinterpret_cast<LPARAM>(&front));
  if (front != nullptr) {
    SetForegroundWindow(front);
  }
}

} // namespace win32ui
