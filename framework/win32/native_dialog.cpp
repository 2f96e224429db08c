/*
 * Runs native dialogs for a caller that knows them only as opaque Window values and hears from
 * them through a DialogEvents object. The pointer to that object sits in the window's DWLP_USER
 * slot from WM_INITDIALOG until DestroyDialogWindow clears it, and DialogProc uses it to turn
 * messages into calls. CreateDialogWindow comes first, RunModal then shows the window and pumps
 * messages until its callback reports the end, and DestroyDialogWindow comes last. The remaining
 * functions read or change controls, icons and the system menu, or imitate the user's input.
 */
#include "framework/win32/native_dialog.h"
#include "platform/win32/utf16.h"

#include <algorithm>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

namespace win32ui {

namespace {

// Wake's message to a dialog window.
constexpr UINT kWakeMessage = WM_APP + 1;
// Sets (lParam the reason in UTF-16) or withdraws (0) the reason for keeping
// the session.
constexpr UINT kSessionReasonMessage = WM_APP + 2;

HWND H(Window window) {
  return reinterpret_cast<HWND>(window);
}

// Id 0 stands for the window itself; an id that no control has gives null.
HWND Item(Window window, int id) {
  return id == 0 ? H(window) : GetDlgItem(H(window), id);
}

// Null until WM_INITDIALOG has stored the pointer and again once DestroyDialogWindow has cleared
// it.
DialogEvents* EventsOf(HWND hwnd) {
  return reinterpret_cast<DialogEvents*>(GetWindowLongPtrW(hwnd, DWLP_USER));
}

int ControlId(WPARAM wParam) {
  return static_cast<short>(LOWORD(wParam)); // -1 stays -1
}

bool IsPushButton(HWND control) {
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  if (lstrcmpiW(name, L"Button") != 0) {
    return false;
  }
  // Group boxes are of the Button class too, so the type bits must decide.
  const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void Command(HWND hwnd, DialogEvents& events, WPARAM wParam, LPARAM lParam) {
  const int id = ControlId(wParam);
  const UINT code = HIWORD(wParam);
  // A control's notification carries its handle in lParam; the dialog manager's own IDOK and
  // IDCANCEL, made from Enter and Esc, carry 0.
  if (lParam == 0) {
    // From the dialog manager rather than a control.
    if (id == IDCANCEL) {
      events.EscapePressed();
    } else if (id == IDOK) {
      events.EnterPressed();
    }
    return;
  }
  const HWND control = reinterpret_cast<HWND>(lParam);
  // BN_CLICKED is 0, a code that other control classes use as well, hence the check of the
  // control.
  if (code == BN_CLICKED && IsPushButton(control)) {
    events.Clicked(id);
  } else if (code == BN_SETFOCUS || code == EN_SETFOCUS) {
    events.FocusMoved(id);
  } else if (code == EN_CHANGE && (GetWindowLongW(control, GWL_STYLE) & ES_READONLY) == 0) {
    events.TextEdited(id, GetText(reinterpret_cast<Window>(hwnd), id));
  }
}

// A dialog procedure's answer to a message that wants one.
INT_PTR Answer(HWND hwnd, LRESULT result) {
  // TRUE from a dialog procedure only says that the message was handled; the result its sender
  // gets is read from DWLP_MSGRESULT.
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

// The block-reason calls work only on the thread that created the window, so the reason travels
// here as a message.
INT_PTR SessionEndReason(HWND hwnd, const wchar_t* reason) {
  if (reason == nullptr) {
    ShutdownBlockReasonDestroy(hwnd);
  } else {
    ShutdownBlockReasonCreate(hwnd, reason);
  }
  return Answer(hwnd, 0);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Messages that arrive during creation before this one, such as WM_SETFONT, still find the
    // slot empty and end at the null check below.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return FALSE; // the dialog sets the focus itself
  }
  if (message == kSessionReasonMessage) {
    return SessionEndReason(hwnd, reinterpret_cast<const wchar_t*>(lParam));
  }
  DialogEvents* events = EventsOf(hwnd);
  if (events == nullptr) {
    return FALSE;
  }
  switch (message) {
  case WM_QUERYENDSESSION:
    // Not now, while the session is kept; else as any window answers.
    return events->SessionMayEnd() ? FALSE : Answer(hwnd, FALSE);
  case kWakeMessage:
    events->Woken();
    return TRUE;
  case WM_COMMAND:
    Command(hwnd, *events, wParam, lParam);
    return TRUE;
  case WM_SYSCOMMAND:
    // The system uses the low four bits of wParam itself, so they are masked off: 0xF063 still
    // counts as SC_CLOSE, which is 0xF060.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
      events->CloseRequested();
      // Marked as handled, because the default would turn SC_CLOSE into WM_CLOSE and the request
      // would be reported twice.
      return Answer(hwnd, 0);
    }
    // The dialog's own items lie below the system's ids.
    if ((wParam & 0xFFF0) < 0xF000) {
      // The mask applies here too, so an item's id must be a multiple of 16: 0x0020 arrives
      // intact, while 0x0021 would be reported as 0x0020.
      events->SysCommand(static_cast<unsigned>(wParam & 0xFFF0));
      return Answer(hwnd, 0);
    }
    return FALSE;
  case WM_CLOSE:
    // The window goes only when the dialog ends.
    events->CloseRequested();
    // Left to the dialog manager, WM_CLOSE would become an IDCANCEL command and come back as Esc.
    return TRUE;
  default:
    return FALSE;
  }
}

// The work area of the owner's monitor, the primary one's without an owner.
RECT WorkArea(HWND owner) {
  const HMONITOR monitor = owner != nullptr ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    return info.rcWork;
  }
  // When the monitor cannot be asked, the primary work area serves, and 800 by 600 stands if that
  // call fails as well.
  RECT area{0, 0, 800, 600};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// Centred on the owner (the work area without one), kept inside the work area
// of the owner's monitor.
void Centre(HWND hwnd, HWND owner) {
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  const RECT area = WorkArea(owner);
  RECT target = area;
  if (owner != nullptr) {
    GetWindowRect(owner, &target);
  }
  const LONG cx = frame.right - frame.left;
  const LONG cy = frame.bottom - frame.top;
  // A frame 400 wide over an owner from 100 to 900 gets x = 100 + (800 - 400) / 2 = 300.
  LONG x = target.left + (target.right - target.left - cx) / 2;
  LONG y = target.top + (target.bottom - target.top - cy) / 2;
  // The left and top limits are applied last, so a frame larger than the work area keeps its top
  // left corner in view and runs over on the right or at the bottom.
  x = std::max(area.left, std::min(x, area.right - cx));
  y = std::max(area.top, std::min(y, area.bottom - cy));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool OwnKey(HWND window, const MSG& msg) {
  return msg.message == WM_KEYDOWN && (msg.hwnd == window || IsChild(window, msg.hwnd));
}

} // namespace

// Must run before CreateDialogWindow: a template that names an unregistered class, here the
// progress bar's, makes the creation fail.
void InitControls() {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&init);
}

// Returns 0 on failure. The window stays hidden until RunModal, since the template's style lacks
// WS_VISIBLE. Only the address of events is kept, so the object must live until
// DestroyDialogWindow.
Window CreateDialogWindow(const DlgTemplate& tpl, std::string_view caption, std::span<const ItemState> items,
                          Window owner, DialogEvents& events) {
  std::vector<std::uint8_t> bytes = BuildTemplate(tpl, caption, items);
  HWND hwnd =
      CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                 H(owner), DialogProc, reinterpret_cast<LPARAM>(&events));
  if (hwnd != nullptr) {
    Centre(hwnd, H(owner));
  }
  return reinterpret_cast<Window>(hwnd);
}

void DestroyDialogWindow(Window window) {
  if (window != 0) {
    // Cleared first, so that messages sent during the destruction no longer reach the DialogEvents
    // object.
    SetWindowLongPtrW(H(window), DWLP_USER, 0);
    ShutdownBlockReasonDestroy(H(window));
    DestroyWindow(H(window));
  }
}

void SetSessionEndReason(Window window, std::string_view reason) {
  const std::wstring wide = platform::Utf8ToUtf16(reason);
  // Sent rather than posted: the call returns only after the message is handled, so the pointer
  // into the local string stays valid.
  SendMessageW(H(window), kSessionReasonMessage, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void WithdrawSessionEndReason(Window window) {
  // No pointer goes along, so it can be posted and the caller need not wait.
  PostMessageW(H(window), kSessionReasonMessage, 0, 0);
}

void RunModal(Window window, Window owner, const std::function<void()>& shown,
              const std::function<bool()>& ended) {
  const HWND hwnd = H(window);
  DialogEvents* events = EventsOf(hwnd);
  // EnableWindow returns 0 when the window was enabled before. An owner that was already disabled,
  // say by an outer dialog, is therefore not enabled at the end.
  const bool disabledOwner = owner != 0 && EnableWindow(H(owner), FALSE) == 0;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  shown();
  MSG msg{};
  // The condition is tested again only after a message from the queue, so a change made on another
  // thread needs Wake to be noticed.
  while (!ended()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop outside
      break;
    }
    // GetMessageW reports an error as -1, which a plain truth test would take for a message.
    if (got == -1) {
      break;
    }
    // Caught before IsDialogMessageW, which would turn these keys into IDOK and IDCANCEL by its
    // own idea of the default button.
    if (events != nullptr && OwnKey(hwnd, msg) && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
      // Which button Enter presses is the dialog's business, not the dialog manager's.
      msg.wParam == VK_RETURN ? events->EnterPressed() : events->EscapePressed();
      continue;
    }
    // IsDialogMessageW dispatches what it accepts, so only the rest is translated and dispatched
    // here.
    if (!IsDialogMessageW(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The owner is enabled before this window hides, so that it gets the activation back.
  if (disabledOwner) {
    EnableWindow(H(owner), TRUE);
  }
  ShowWindow(hwnd, SW_HIDE);
}

// Sent, so the resulting BN_CLICKED has passed through DialogProc by the time this returns.
void Click(Window window, int id) {
  SendMessageW(Item(window, id), BM_CLICK, 0, 0);
}

void PressCloseBox(Window window) {
  // Posted, so it waits in the queue for the message loop and reaches the SC_CLOSE case as a click
  // on the box would.
  PostMessageW(H(window), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void PressEnter(Window window, int id) {
  // It has to be posted: RunModal picks Enter out of the queue, where a sent message never
  // appears. The 1 is the repeat count.
  PostMessageW(Item(window, id), WM_KEYDOWN, VK_RETURN, 1);
}

bool IsShown(Window window, int id) {
  HWND control = Item(window, id);
  // Reads the control's own style bit, because IsWindowVisible would also say no while the dialog
  // itself is hidden.
  return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool IsEnabled(Window window, int id) {
  HWND control = Item(window, id);
  return control != nullptr && IsWindowEnabled(control) != FALSE;
}

int DrawnDefaultButton(Window window) {
  for (HWND child = GetWindow(H(window), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsPushButton(child) && (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return GetDlgCtrlID(child);
    }
  }
  return 0;
}

bool AnswersSessionEnd(Window window) {
  // Asks the same question as the system does at the end of a session, so the answer comes from
  // SessionMayEnd; FALSE means that the session is kept.
  return SendMessageW(H(window), WM_QUERYENDSESSION, 0, 0) != FALSE;
}

// Gives 0 for the window itself and -1 when the focus is elsewhere or nowhere. GetGUIThreadInfo
// asks about the window's thread, whereas GetFocus would see only the caller's.
int FocusedControl(Window window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(H(window), nullptr), &info) || info.hwndFocus == nullptr) {
    return -1;
  }
  if (info.hwndFocus == H(window)) {
    return 0;
  }
  return IsChild(H(window), info.hwndFocus) ? GetDlgCtrlID(info.hwndFocus) : -1;
}

void Wake(Window window) {
  // Posting works from any thread and ends RunModal's wait in GetMessageW; Woken then runs on the
  // window's own thread.
  PostMessageW(H(window), kWakeMessage, 0, 0);
}

void SetText(Window window, int id, std::string_view utf8) {
  if (HWND control = Item(window, id)) {
    SetWindowTextW(control, platform::Utf8ToUtf16(utf8).c_str());
  }
}

std::string GetText(Window window, int id) {
  HWND control = Item(window, id);
  if (control == nullptr) {
    return {};
  }
  // The buffer size includes the closing null: for 5 characters it is 6, GetWindowTextW returns 5,
  // and the resize drops the null.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  const int n = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return platform::Utf16ToUtf8(text);
}

void Enable(Window window, int id, bool enabled) {
  if (HWND control = Item(window, id)) {
    EnableWindow(control, enabled ? TRUE : FALSE);
  }
}

void Show(Window window, int id, bool visible) {
  // Id 0 is ignored, because showing and hiding the window itself belongs to RunModal.
  if (HWND control = Item(window, id); control != nullptr && id != 0) {
    ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  }
}

void Focus(Window window, int id) {
  // GetFocus and SetFocus act on the calling thread's windows, so this must run on the window's
  // thread.
  if (HWND control = Item(window, id); control != nullptr && id != 0 && GetFocus() != control) {
    SetFocus(control);
  }
}

// An id that matches no push button, such as 0, leaves them all drawn as plain ones.
void SetDefaultButton(Window window, int id) {
  for (HWND child = GetWindow(H(window), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsPushButton(child)) {
      continue;
    }
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const LONG type = GetDlgCtrlID(child) == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((style & BS_TYPEMASK) != type) {
      // BM_SETSTYLE replaces the low style word, so the other bits are passed back; losing
      // BS_NOTIFY would silence the focus notifications.
      SendMessageW(child, BM_SETSTYLE, static_cast<WPARAM>((style & 0xFFFF & ~BS_TYPEMASK) | type), TRUE);
    }
  }
}

void SetProgressRange(Window window, int id, int lower, int upper) {
  // The 32-bit message takes full ints, where PBM_SETRANGE has only 16 bits for each bound.
  SendMessageW(Item(window, id), PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

void SetProgressPos(Window window, int id, int pos) {
  SendMessageW(Item(window, id), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

int ProgressPos(Window window, int id) {
  return static_cast<int>(SendMessageW(Item(window, id), PBM_GETPOS, 0, 0));
}

void SetStaticIcon(Window window, int id, Icon icon) {
  // Ownership of the icon stays with the caller, here and in SetWindowIcon, so it must outlive its
  // use by the window.
  SendMessageW(Item(window, id), STM_SETICON, static_cast<WPARAM>(icon), 0);
}

void SetWindowIcon(Window window, Icon icon, bool big) {
  SendMessageW(H(window), WM_SETICON, big ? ICON_BIG : ICON_SMALL, static_cast<LPARAM>(icon));
}

void SetMenuItem(Window window, const MenuItem& item) {
  HMENU menu = GetSystemMenu(H(window), FALSE);
  if (menu == nullptr) {
    return;
  }
  if (item.id == 0) {
    // A separator has no id to find it by, so each call adds another one.
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    return;
  }
  const std::wstring text = platform::Utf8ToUtf16(item.text);
  const UINT flags = MF_STRING | MF_BYCOMMAND | (item.enabled ? MF_ENABLED : MF_GRAYED);
  // An unknown id gives -1: the first call for an id appends the item, and later calls change it
  // in place.
  if (GetMenuState(menu, item.id, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
    AppendMenuW(menu, flags, item.id, text.c_str());
  } else {
    ModifyMenuW(menu, item.id, flags, item.id, text.c_str());
  }
}

// No value means that the menu has no such item, as distinct from one that is greyed.
std::optional<bool> MenuItemEnabled(Window window, unsigned id) {
  HMENU menu = GetSystemMenu(H(window), FALSE);
  const UINT state = menu != nullptr ? GetMenuState(menu, id, MF_BYCOMMAND) : static_cast<UINT>(-1);
  if (state == static_cast<UINT>(-1)) {
    return std::nullopt;
  }
  return (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

std::string MenuItemText(Window window, unsigned id) {
  HMENU menu = GetSystemMenu(H(window), FALSE);
  // Room for 255 characters and the null; a longer text comes back cut.
  wchar_t text[256] = {};
  if (menu == nullptr || GetMenuStringW(menu, id, text, 256, MF_BYCOMMAND) <= 0) {
    return {};
  }
  return platform::Utf16ToUtf8(text);
}

void ChooseSysCommand(Window window, unsigned id) {
  PostMessageW(H(window), WM_SYSCOMMAND, id, 0);
}

std::optional<std::string> AskSaveFile(Window owner, std::string_view title, std::string_view folder,
                                       std::string_view name, std::string_view filterName,
                                       std::string_view pattern) {
  // "name (pattern)\0pattern\0\0"
  std::wstring filter = platform::Utf8ToUtf16(std::string(filterName) + " (" + std::string(pattern) + ")");
  filter += L'\0';
  filter += platform::Utf8ToUtf16(pattern);
  filter += L'\0';
  filter += L'\0';
  std::wstring file = platform::Utf8ToUtf16(name);
  // The dialog writes the chosen path over the suggested name in this buffer, so it is enlarged
  // well beyond the name.
  file.resize(32768, L'\0');
  const std::wstring wideTitle = platform::Utf8ToUtf16(title);
  const std::wstring wideFolder = platform::Utf8ToUtf16(folder);
  // The pattern "*.txt" gives "txt", which the dialog appends to a name typed without an
  // extension; a pattern that does not start with "*." gives none.
  const std::string_view dotted = pattern.starts_with("*.") ? pattern.substr(2) : std::string_view();
  const std::wstring extension = platform::Utf8ToUtf16(dotted);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = H(owner);
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = wideFolder.empty() ? nullptr : wideFolder.c_str();
  ofn.lpstrTitle = wideTitle.c_str();
  ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // No OFN_OVERWRITEPROMPT: the tool never writes over a file and says so itself.
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
  // Cancelling and failing look the same to the caller: no value.
  if (!GetSaveFileNameW(&ofn)) {
    return std::nullopt;
  }
  // Going through c_str stops at the first null and leaves out the unused rest of the buffer.
  return platform::Utf16ToUtf8(file.c_str());
}

void SetCloseItem(Window window, CloseItem state, std::span<const MenuItem> items) {
  HMENU menu = GetSystemMenu(H(window), FALSE);
  if (menu == nullptr) {
    return;
  }
  const bool present = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1);
  if (state == CloseItem::Removed) {
    if (present) {
      DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    }
  } else {
    if (!present) {
      GetSystemMenu(H(window), TRUE); // back to the system's menu, Close included
      // The reset discards the menu copy that the old handle named, so the handle is fetched
      // again.
      menu = GetSystemMenu(H(window), FALSE);
      // The reset also dropped the dialog's own items, so they are appended anew in the order
      // given.
      for (const MenuItem& item : items) {
        SetMenuItem(window, item);
      }
    }
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (state == CloseItem::Grayed ? MF_GRAYED : MF_ENABLED));
  }
  // The close box follows the item.
  SetWindowPos(H(window), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CloseItem GetCloseItem(Window window) {
  HMENU menu = GetSystemMenu(H(window), FALSE);
  const UINT state = menu != nullptr ? GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) : static_cast<UINT>(-1);
  if (state == static_cast<UINT>(-1)) {
    return CloseItem::Removed;
  }
  return (state & MF_GRAYED) != 0 ? CloseItem::Grayed : CloseItem::Enabled;
}

} // namespace win32ui
