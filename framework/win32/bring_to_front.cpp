#include "framework/win32/native_front.h"
#include "framework/win32/win32_backend.h"

// Any thread: the calls it makes need no window of this thread.
void Win32Backend::BringToFront() {
  win32ui::BringProcessToFront();
}
