#include "framework/win32/native_dialog.h"
#include "platform/win32/utf16.h"
#include "resources/resource_names.h"

#include <cstring>
#include <cwchar>

#include <windows.h>

namespace win32ui {

namespace {

std::uint32_t ReadU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint16_t ReadU16(const std::uint8_t* p) {
  std::uint16_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int IconSize(bool big) {
  return GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
}

// The program's icon (its first icon resource) on the title bar and task
// bar of the message boxes this thread shows: the system gives a box none of
// its own, and Wine its default one. A CBT hook sees the box's window as it
// is activated, before it is drawn.
thread_local HHOOK t_boxHook = nullptr;

LRESULT CALLBACK OnBoxActivated(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    // Only the box's own window (#32770), once.
    if (GetClassNameW(box, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0 &&
        SendMessageW(box, WM_GETICON, ICON_SMALL, 0) == 0) {
      for (const bool big : {true, false}) {
        const int size = IconSize(big);
        // Shared: the system keeps it for the program's life, nothing to free.
        const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                       size, size, LR_SHARED);
        if (icon != nullptr) {
          SendMessageW(box, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
      }
    }
  }
  return CallNextHookEx(t_boxHook, code, wParam, lParam);
}

// Set for one box; a box shown from inside another's (nested) keeps the outer hook.
class BoxIconHook {
public:
  BoxIconHook() {
    if (t_boxHook == nullptr) {
      t_boxHook = SetWindowsHookExW(WH_CBT, OnBoxActivated, nullptr, GetCurrentThreadId());
      owns_ = t_boxHook != nullptr;
    }
  }
  ~BoxIconHook() {
    if (owns_) {
      UnhookWindowsHookEx(t_boxHook);
      t_boxHook = nullptr;
    }
  }
  BoxIconHook(const BoxIconHook&) = delete;
  BoxIconHook& operator=(const BoxIconHook&) = delete;

private:
  bool owns_ = false;
};

} // namespace

Icon LoadSystemIcon(int id) {
  return reinterpret_cast<Icon>(LoadIconW(nullptr, MAKEINTRESOURCEW(id)));
}

Icon IconFromIcoFile(std::span<const std::uint8_t> bytes, bool big) {
  // ICONDIR: reserved, type 1, count; then 16-byte entries.
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  if (bytes.size() < kHeader || ReadU16(bytes.data() + 2) != 1) {
    return 0;
  }
  const std::size_t count = ReadU16(bytes.data() + 4);
  if (bytes.size() < kHeader + count * kEntry) {
    return 0;
  }
  // The smallest picture at least as large as wanted, else the largest; the most colours among equals.
  const int want = IconSize(big);
  const std::uint8_t* best = nullptr;
  int bestSize = 0;
  int bestBits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = bytes.data() + kHeader + i * kEntry;
    const int size = e[0] == 0 ? 256 : e[0];
    const int bits = ReadU16(e + 6);
    const std::uint64_t end = std::uint64_t{ReadU32(e + 12)} + ReadU32(e + 8);
    if (end > bytes.size()) {
      continue;
    }
    const bool fits = size >= want;
    const bool bestFits = bestSize >= want;
    const bool better = best == nullptr || (fits && !bestFits) || (fits && bestFits && size < bestSize) ||
                        (!fits && !bestFits && size > bestSize) || (size == bestSize && bits > bestBits);
    if (better) {
      best = e;
      bestSize = size;
      bestBits = bits;
    }
  }
  if (best == nullptr) {
    return 0;
  }
  auto* image = const_cast<PBYTE>(bytes.data() + ReadU32(best + 12));
  HICON icon =
      CreateIconFromResourceEx(image, ReadU32(best + 8), TRUE, 0x00030000, want, want, LR_DEFAULTCOLOR);
  return reinterpret_cast<Icon>(icon);
}

Icon LoadResourceIcon(int id, bool big) {
  const int size = IconSize(big);
  HANDLE icon =
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED);
  return reinterpret_cast<Icon>(icon);
}

void FreeIcon(Icon icon) {
  if (icon != 0) {
    DestroyIcon(reinterpret_cast<HICON>(icon));
  }
}

BoxAnswer ShowMessageBox(Window owner, std::string_view text, std::string_view caption,
                         const BoxStyle& style) {
  UINT flags = style.buttons == BoxStyle::Buttons::OkCancel ? MB_OKCANCEL : MB_OK;
  switch (style.symbol) {
  case BoxStyle::Symbol::None:
    break;
  case BoxStyle::Symbol::Error:
    flags |= MB_ICONERROR;
    break;
  case BoxStyle::Symbol::Question:
    flags |= MB_ICONQUESTION;
    break;
  case BoxStyle::Symbol::Warning:
    flags |= MB_ICONWARNING;
    break;
  case BoxStyle::Symbol::Information:
    flags |= MB_ICONINFORMATION;
    break;
  }
  flags |= style.secondDefault ? MB_DEFBUTTON2 : 0;
  flags |= style.taskModal ? MB_TASKMODAL : 0;
  flags |= style.topmost ? MB_TOPMOST : 0;
  const BoxIconHook hook;
  const int answer = MessageBoxW(reinterpret_cast<HWND>(owner), platform::Utf8ToUtf16(text).c_str(),
                                 platform::Utf8ToUtf16(caption).c_str(), flags);
  // A box that could not be shown answers as its safe button would.
  if (answer == IDOK || (answer == 0 && style.buttons == BoxStyle::Buttons::Ok)) {
    return BoxAnswer::Ok;
  }
  return BoxAnswer::Cancel;
}

} // namespace win32ui
