#pragma once

#include "framework/dialog_template.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The Win32 side of the windowed backend: dialog windows, their controls and
// message boxes through the real window calls. This header knows neither
// <windows.h> nor the framework's stand-in types (their names clash); handles
// travel as integers. Texts are UTF-8 here and UTF-16 on the window side.
namespace win32ui {

using Window = std::intptr_t; // HWND, 0: none
using Icon = std::intptr_t;   // HICON, 0: none

// A control as the window is made: its template item and what it shows now.
struct ItemState {
  const DlgItemTemplate* item;
  std::string text; // UTF-8
  bool enabled = true;
  bool visible = true;
};

// What the user does to a dialog's window, reported on the window's thread.
class DialogEvents {
public:
  virtual ~DialogEvents() = default;
  virtual void Clicked(int id) = 0;                      // a push button was pressed
  virtual void EnterPressed() = 0;                       // Enter, whichever control has the focus
  virtual void EscapePressed() = 0;                      // Esc
  virtual void CloseRequested() = 0;                     // the close box, Alt+F4, the system menu's Close
  virtual void SysCommand(unsigned id) { (void)id; }     // an item the dialog appended to the system menu
  virtual void FocusMoved(int id) = 0;                   // the user put the focus on a control
  virtual void TextEdited(int id, std::string text) = 0; // an editable edit's new text
  virtual void Woken() = 0;                              // Wake was called on the window
  // The session is ending (shutdown, logoff): false answers "not now".
  virtual bool SessionMayEnd() { return true; }
};

// The in-memory extended dialog template (DLGTEMPLATEEX and its items,
// DWORD-aligned, UTF-16 texts) for a dialog with this caption and controls.
// No WS_VISIBLE on the dialog: it is shown when its loop starts.
std::vector<std::uint8_t> BuildTemplate(const DlgTemplate& tpl, std::string_view caption,
                                        std::span<const ItemState> items);

// Makes the common controls' classes available; once per process is enough.
void InitControls();
// A modeless dialog window from the template, owned by `owner` (0: none) and
// centred on it (on the screen without one); 0 when it cannot be made.
// `events` must outlive the window.
Window CreateDialogWindow(const DlgTemplate& tpl, std::string_view caption, std::span<const ItemState> items,
                          Window owner, DialogEvents& events);
void DestroyDialogWindow(Window window);

// Shows the window and runs its messages with the owner disabled, as a modal
// dialog does, until ended() says so (checked after every message). shown()
// runs once the window is on the screen. Enter and Esc go to the events
// rather than to the dialog manager.
void RunModal(Window window, Window owner, const std::function<void()>& shown,
              const std::function<bool()>& ended);
// Any thread: posts a wake-up to the window; its events' Woken runs on the
// window's thread.
void Wake(Window window);

// The reason the system's list of what keeps the session from ending shows
// for the window, while its events keep the session (SessionMayEnd), where
// the system can show one (Wine cannot). Any thread. Set waits for the
// window's thread; Withdraw only posts, so that it never waits on a window
// being destroyed.
void SetSessionEndReason(Window window, std::string_view reason);
void WithdrawSessionEndReason(Window window);

// Control 0 is the window itself (its title).
void SetText(Window window, int id, std::string_view utf8);
std::string GetText(Window window, int id);
void Enable(Window window, int id, bool enabled);
void Show(Window window, int id, bool visible);
void Focus(Window window, int id);
// The push button drawn as the default one (0: none).
void SetDefaultButton(Window window, int id);
void SetProgressRange(Window window, int id, int lower, int upper);
void SetProgressPos(Window window, int id, int pos);
int ProgressPos(Window window, int id);
void SetStaticIcon(Window window, int id, Icon icon);
void SetWindowIcon(Window window, Icon icon, bool big);

// An item the dialog appends to the system menu (id 0: a separator).
struct MenuItem {
  unsigned id = 0;
  std::string text; // UTF-8
  bool enabled = true;
};
// Appends the item when its id is not in the menu yet (a separator always),
// else sets its text and state.
void SetMenuItem(Window window, const MenuItem& item);
// The item's state in the system menu: enabled, greyed, or missing (nothing).
std::optional<bool> MenuItemEnabled(Window window, unsigned id);
// The item's text in the system menu (UTF-8); empty when missing.
std::string MenuItemText(Window window, unsigned id);
// What choosing the item in the system menu sends.
void ChooseSysCommand(Window window, unsigned id);

enum class CloseItem : std::uint8_t { Enabled, Grayed, Removed };
// Close back after its removal takes the system's menu afresh: the dialog's
// own items are appended again.
void SetCloseItem(Window window, CloseItem state, std::span<const MenuItem> items = {});
// The Close item's state as the system menu has it now.
CloseItem GetCloseItem(Window window);

// Icons. Made ones are the caller's to free with FreeIcon; system ones need no freeing.
// A system icon by its resource id (the IDI_ values).
Icon LoadSystemIcon(int id);
// The picture of an .ico file image that fits a big (true) or small icon; 0 when none does.
Icon IconFromIcoFile(std::span<const std::uint8_t> bytes, bool big);
// Icon resource `id` of the executable at the big or small size; 0 when missing.
Icon LoadResourceIcon(int id, bool big);
void FreeIcon(Icon icon);

// What a user does and sees, for tests: a click on a push button, the close
// box, Enter on a control; a control's state on the screen.
void Click(Window window, int id);
void PressCloseBox(Window window);
void PressEnter(Window window, int id);
bool IsShown(Window window, int id);
bool IsEnabled(Window window, int id);
// The push button drawn as the default one (0: none).
int DrawnDefaultButton(Window window);
// What the window answers when the session is about to end (shutdown,
// logoff): true lets it end.
bool AnswersSessionEnd(Window window);
// The control of the window that has the keyboard focus (any thread): its
// id, 0 for the window itself, -1 when the focus is elsewhere or nowhere.
int FocusedControl(Window window);

// A message box on the calling thread, modal on owner (0: none).
struct BoxStyle {
  enum class Buttons : std::uint8_t { Ok, OkCancel } buttons = Buttons::Ok;
  enum class Symbol : std::uint8_t { None, Error, Question, Warning, Information } symbol = Symbol::None;
  bool secondDefault = false;
  bool taskModal = false;
  bool topmost = false;
};
enum class BoxAnswer : std::uint8_t { Ok, Cancel };
BoxAnswer ShowMessageBox(Window owner, std::string_view text, std::string_view caption,
                         const BoxStyle& style);

// The system's save-file dialog, modal on owner: the path chosen (UTF-8) or
// nothing when cancelled. It asks nothing about a file already there.
std::optional<std::string> AskSaveFile(Window owner, std::string_view title, std::string_view folder,
                                       std::string_view name, std::string_view filterName,
                                       std::string_view pattern);

} // namespace win32ui
