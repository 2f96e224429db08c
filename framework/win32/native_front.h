#pragma once

// The Win32 side of bringing the program to the front; knows neither
// <windows.h> nor the framework's types (their names clash).
namespace win32ui {

// Restores this process's minimised windows and puts the one that takes the
// input (shown and enabled: a modal dialog's owner is disabled while the
// dialog, or a box, is up) in the foreground. The process must have been
// allowed to take it (the second copy that knocked allowed it).
void BringProcessToFront();

} // namespace win32ui
