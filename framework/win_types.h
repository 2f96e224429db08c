#pragma once

#include "platform/types.h"

#include <cstdint>

// The scalar types and constants of the window layer that the dialogs are
// written against. Values are our own except where a number is part of what
// the tool's code passes around (command ids, menu flags).

using platform::BOOL;
using platform::DWORD;
using platform::FALSE;
using platform::TRUE;
using UINT = unsigned int;
using INT_PTR = std::intptr_t;

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// The system menu's Close item and the menu flags that act on it.
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
// AppendMenu: a command item (MF_STRING) or a line between items.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;
// Command ids of items a program appends to the system menu: below 0xF000,
// where the system's own (SC_*) begin, and a multiple of 16, as the system
// uses the low four bits of a WM_SYSCOMMAND's id itself.
inline constexpr UINT kFirstSysMenuCommand = 0x0010;
inline constexpr UINT kLastSysMenuCommand = 0xEFF0;
// What EnableMenuItem answers for an item that is not there.
inline constexpr UINT kNoMenuItem = 0xFFFFFFFFu;

// Window icons (SetIcon's bBigIcon).
inline constexpr BOOL ICON_SMALL = FALSE;
inline constexpr BOOL ICON_BIG = TRUE;

// System icons for LoadIcon(nullptr, ...).
inline constexpr int IDI_INFORMATION = 32516;
inline constexpr int IDI_WARNING = 32515;
inline constexpr int IDI_ERROR = 32513;

// Common-control registration. Every control class is always available here;
// the call only checks its argument.
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) noexcept;
