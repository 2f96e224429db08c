/*
 * Runs the framework's dialogs in real Win32 windows. Each dialog with a window has an entry in
 * one map, which ties the dialog to its native handle and to the object that passes the user's
 * actions back to it. Changes go the other way: the dialog is looked up in the map and the
 * matching native call is made, or nothing happens when it has no window. A dialog has to be
 * created before its modal loop runs, and destroying it takes the entry out of the map before the
 * window goes. One mutex guards the map, since wake-ups come from other threads, and a second one
 * per dialog guards what its window and a session hold share.
 */
#include "framework/win32/win32_backend.h"

#include "framework/cdialog.h"
#include "framework/win32/native_dialog.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// Whether a dialog's window keeps the session from ending, shared by the
// window's events and the hold; window is 0 once the window is going.
struct SessionLink {
  std::mutex lock;
  win32ui::Window window = 0;
  bool held = false;
  // Called on the window's thread each time the window refuses to let the session end; may be
  // empty.
  std::function<void()> onRefused;
};

// Hands what the user does to the window over to its dialog.
class Events final : public win32ui::DialogEvents {
public:
  Events(CDialog& dlg, std::shared_ptr<SessionLink> session) : dlg_(dlg), session_(std::move(session)) {}
  void Clicked(int id) override { dlg_.ClickButton(id); }
  void EnterPressed() override { dlg_.PressKey(DialogKey::Enter); }
  void EscapePressed() override { dlg_.PressKey(DialogKey::Escape); }
  void CloseRequested() override { dlg_.RequestClose(); }
  void SysCommand(unsigned id) override { dlg_.SysCommand(id); }
  void FocusMoved(int id) override { dlg_.UserMovedFocus(id); }
  void TextEdited(int id, std::string text) override { dlg_.UserEditedText(id, text); }
  void Woken() override {
    // Calls queued by other code run before the shown hook, so the hook finds them already carried
    // out.
    dlg_.RunPendingCalls();
    if (shownHook) {
      auto hook = std::move(shownHook);
      // Cleared before the call, because a moved-from function has no specified state and the hook
      // may itself run messages that bring another wake-up: it must not run twice.
      shownHook = nullptr;
      hook();
    }
  }

  bool SessionMayEnd() override {
    std::function<void()> onRefused;
    {
      std::lock_guard<std::mutex> guard(session_->lock);
      if (!session_->held) {
        return true;
      }
      // Copied so that it can run without the lock: a callback that drops the hold enters the
      // hold's destructor, which takes this same non-recursive mutex and would deadlock. The copy
      // also stays valid when the destructor clears the original.
      onRefused = session_->onRefused;
    }
    if (onRefused) {
      onRefused();
    }
    return false;
  }

  // Runs on the first wake-up after the window is shown.
  std::function<void()> shownHook;

private:
  CDialog& dlg_;
  std::shared_ptr<SessionLink> session_;
};

// The session's end held off by the dialog's own window, the one the user
// sees in the system's list of what keeps the session from ending.
class WindowSessionEndHold final : public SessionEndHold {
public:
  WindowSessionEndHold(std::shared_ptr<SessionLink> link, const std::string& reason,
                       std::function<void()> onRefused)
      : link_(std::move(link)) {
    win32ui::Window window = 0;
    {
      std::lock_guard<std::mutex> guard(link_->lock);
      link_->held = true;
      link_->onRefused = std::move(onRefused);
      window = link_->window;
    }
    // Done outside the lock because setting the reason waits for the window's thread, and that
    // thread may itself be waiting for the lock in SessionMayEnd.
    if (window != 0) {
      win32ui::SetSessionEndReason(window, reason);
    }
  }
  ~WindowSessionEndHold() override {
    // Here the lock is kept across the withdrawal, which only posts and so cannot deadlock. It
    // stops DestroyDialogWindow from clearing the handle and destroying the window between the
    // test and the post.
    std::lock_guard<std::mutex> guard(link_->lock);
    link_->held = false;
    link_->onRefused = nullptr;
    if (link_->window != 0) {
      win32ui::WithdrawSessionEndReason(link_->window);
    }
  }
  WindowSessionEndHold(const WindowSessionEndHold&) = delete;
  WindowSessionEndHold& operator=(const WindowSessionEndHold&) = delete;

  // The dialog's window answers while it exists, and the hold is made only then.
  std::string failure() const override { return {}; }

private:
  std::shared_ptr<SessionLink> link_;
};

struct Entry {
  explicit Entry(CDialog& dlg) : events(dlg, link) {}
  // Must stay declared before events: members are initialised in declaration order, and the
  // constructor hands this pointer to events.
  std::shared_ptr<SessionLink> link = std::make_shared<SessionLink>();
  Events events;
  win32ui::Window window = 0;
};

// Translates the framework's MB_ flags. MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 gives both
// buttons, the warning symbol and Cancel as the default; a button set other than MB_OKCANCEL gives
// a lone OK.
win32ui::BoxStyle ToBoxStyle(unsigned type) {
  win32ui::BoxStyle style;
  style.buttons = (type & MB_TYPEMASK) == MB_OKCANCEL ? win32ui::BoxStyle::Buttons::OkCancel
                                                      : win32ui::BoxStyle::Buttons::Ok;
  using Symbol = win32ui::BoxStyle::Symbol;
  constexpr std::pair<unsigned, Symbol> kSymbols[] = {{MB_ICONERROR, Symbol::Error},
                                                      {MB_ICONQUESTION, Symbol::Question},
                                                      {MB_ICONWARNING, Symbol::Warning},
                                                      {MB_ICONINFORMATION, Symbol::Information}};
  for (const auto& [bits, symbol] : kSymbols) {
    // The whole masked field is compared, not single bits: in Win32 the warning value contains the
    // bits of both error and question, so a bit test would match several rows.
    if ((type & MB_ICONMASK) == bits) {
      style.symbol = symbol;
    }
  }
  style.secondDefault = (type & MB_DEFBUTTON2) != 0;
  style.taskModal = (type & MB_TASKMODAL) != 0;
  style.topmost = (type & MB_TOPMOST) != 0;
  return style;
}

} // namespace

struct Win32Backend::Impl {
  std::function<void(CDialog&)> onShown;
  // Looked up by Wake from other threads.
  mutable std::mutex lock;
  std::map<const CDialog*, std::unique_ptr<Entry>> windows;
  // Native pictures of the icons shown so far, by picture and size; the
  // shared pointer keeps the key's picture alive.
  std::map<std::pair<const IconImage*, bool>, std::pair<HICON, win32ui::Icon>> icons;
  std::set<win32ui::Icon> shared; // the system's, never freed

  ~Impl() {
    // Frees only pictures made from icon bytes. System icons are skipped by their source, and the
    // executable's own resources by their place in the shared set.
    for (auto& [key, value] : icons) {
      if (key.first->source == IconImage::Source::Resource && !shared.contains(value.second)) {
        win32ui::FreeIcon(value.second);
      }
    }
  }

  // Gives 0 for a dialog without a window and for a null pointer, which is never a key; callers
  // rely on this to mean "no window" or "no owner". The lock is released on return, so callers
  // make their native calls without it.
  win32ui::Window Find(const CDialog* dlg) const {
    std::lock_guard<std::mutex> guard(lock);
    auto it = windows.find(dlg);
    return it == windows.end() ? 0 : it->second->window;
  }

  win32ui::Window OwnerOf(const CDialog& dlg) const {
    const CWnd* parent = dlg.GetParent();
    return parent != nullptr ? Find(parent->GetOwnerDialog()) : 0;
  }

  // The big and small versions are cached apart, and a failed load is cached too, as 0. No lock is
  // taken here, so calls must not overlap between threads.
  win32ui::Icon NativeIcon(const HICON& icon, bool big) {
    if (!icon) {
      return 0;
    }
    auto key = std::make_pair(icon.get(), big);
    if (auto it = icons.find(key); it != icons.end()) {
      return it->second.second;
    }
    win32ui::Icon native = 0;
    if (icon->source == IconImage::Source::System) {
      // System ids other than error and warning are shown as the information icon.
      native = win32ui::LoadSystemIcon(icon->id == IDI_ERROR || icon->id == IDI_WARNING ? icon->id
                                                                                        : IDI_INFORMATION);
    } else {
      native = win32ui::IconFromIcoFile(icon->bytes, big);
      if (native == 0) {
        // Not a picture we can read: the executable's own resource of that id (shared, never freed).
        native = win32ui::LoadResourceIcon(icon->id, big);
        shared.insert(native);
      }
    }
    icons.emplace(key, std::make_pair(icon, native));
    return native;
  }

  void UpdateDefaultButton(CDialog& dlg, win32ui::Window window) const {
    win32ui::SetDefaultButton(window, dlg.DefaultButton());
  }
};

Win32Backend::Win32Backend() : impl_(std::make_unique<Impl>()) {
  win32ui::InitControls();
}

Win32Backend::~Win32Backend() = default;

void Win32Backend::OnShown(std::function<void(CDialog&)> hook) {
  impl_->onShown = std::move(hook);
}

std::intptr_t Win32Backend::Window(const CDialog& dlg) const {
  return impl_->Find(&dlg);
}

bool Win32Backend::CreateDialogWindow(CDialog& dlg) {
  std::vector<win32ui::ItemState> items;
  for (const ControlState& c : dlg.State().controls) {
    items.push_back(win32ui::ItemState{c.item, c.text, c.enabled, c.visible});
  }
  // On the heap, so that the address of events given to the window stays the same when the entry
  // moves into the map. If creation fails, the entry is simply dropped.
  auto entry = std::make_unique<Entry>(dlg);
  entry->window = win32ui::CreateDialogWindow(dlg.Template(), dlg.State().window.text, items,
                                              impl_->OwnerOf(dlg), entry->events);
  if (entry->window == 0) {
    return false;
  }
  // Needs no lock yet: a hold can reach the link only through the map, where the entry is not
  // registered until below.
  entry->link->window = entry->window;
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->windows[&dlg] = std::move(entry);
  return true;
}

void Win32Backend::ControlChanged(CDialog& dlg, const UiChange& change) {
  const win32ui::Window window = impl_->Find(&dlg);
  if (window == 0) {
    return;
  }
  switch (change.kind) {
  case ChangeKind::Text:
    win32ui::SetText(window, change.control, change.text);
    break;
  case ChangeKind::Enable:
    win32ui::Enable(window, change.control, change.flag);
    // Enabling, showing or focusing a control can change which button the dialog counts as its
    // default, so the drawn one is brought in line after each of these.
    impl_->UpdateDefaultButton(dlg, window);
    break;
  case ChangeKind::Show:
    win32ui::Show(window, change.control, change.flag);
    impl_->UpdateDefaultButton(dlg, window);
    break;
  case ChangeKind::Focus:
    win32ui::Focus(window, change.control);
    impl_->UpdateDefaultButton(dlg, window);
    break;
  case ChangeKind::Progress:
    win32ui::SetProgressPos(window, change.control, change.value);
    break;
  case ChangeKind::ProgressRange:
    win32ui::SetProgressRange(window, change.control, change.value, change.value2);
    break;
  case ChangeKind::Icon:
    win32ui::SetStaticIcon(window, change.control, impl_->NativeIcon(change.icon, true));
    break;
  case ChangeKind::WindowIcon:
    win32ui::SetWindowIcon(window, impl_->NativeIcon(change.icon, change.flag), change.flag);
    break;
  case ChangeKind::SysMenuClose: {
    std::vector<win32ui::MenuItem> items;
    for (const SysMenuItem& item : dlg.State().menuItems) {
      items.push_back({item.id, item.text, item.enabled});
    }
    // The cast needs change.value to follow the order of CloseItem: 0 enabled, 1 greyed, 2
    // removed. The items go along because bringing Close back after a removal resets the menu, and
    // they must be appended again.
    win32ui::SetCloseItem(window, static_cast<win32ui::CloseItem>(change.value), items);
    break;
  }
  case ChangeKind::SysMenuItem:
    win32ui::SetMenuItem(window, {static_cast<unsigned>(change.value), change.text, change.flag});
    break;
  }
}

void Win32Backend::RunModalLoop(CDialog& dlg) {
  Entry* entry = nullptr;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->windows.find(&dlg);
    if (it == impl_->windows.end()) {
      return;
    }
    // The raw pointer outlives the lock because the map owns the entry through a pointer: adding
    // or removing other dialogs does not move it. This dialog must not be destroyed while its loop
    // still uses the entry.
    entry = it->second.get();
  }
  const win32ui::Window window = entry->window;
  if (impl_->onShown) {
    entry->events.shownHook = [this, &dlg] { impl_->onShown(dlg); };
  }
  const auto shown = [&] {
    // A hidden window's controls do not keep the focus.
    win32ui::Focus(window, dlg.State().focus);
    impl_->UpdateDefaultButton(dlg, window);
    win32ui::Wake(window); // calls queued before the loop, and the hook
  };
  // Blocks until the dialog has ended, so the lambdas may capture locals by reference. The end is
  // checked only after a message, so an idle loop needs one, such as a wake-up, to notice it.
  win32ui::RunModal(window, impl_->OwnerOf(dlg), shown, [&] { return dlg.IsModalEnded(); });
}

void Win32Backend::Wake(CDialog& dlg) {
  if (const win32ui::Window window = impl_->Find(&dlg)) {
    win32ui::Wake(window);
  }
}

void Win32Backend::DestroyDialogWindow(CDialog& dlg) {
  std::unique_ptr<Entry> entry;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->windows.find(&dlg);
    if (it == impl_->windows.end()) {
      return;
    }
    // Taken out of the map first, so later lookups find no window, yet kept alive in this local
    // until the function returns, since the events must outlive the native window.
    entry = std::move(it->second);
    impl_->windows.erase(it);
  }
  {
    std::lock_guard<std::mutex> guard(entry->link->lock);
    // From here on a hold that is still alive no longer touches the window; its own share of the
    // link keeps the link valid.
    entry->link->window = 0;
  }
  // Called with no lock held, because destroying a window can send messages that lead back into
  // code taking these mutexes.
  win32ui::DestroyDialogWindow(entry->window);
}

std::unique_ptr<SessionEndHold> Win32Backend::HoldSessionEnd(CDialog& dlg, const std::string& title,
                                                             const std::string& reason,
                                                             std::function<void()> onRefused) {
  std::shared_ptr<SessionLink> link;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (auto it = impl_->windows.find(&dlg); it != impl_->windows.end()) {
      link = it->second->link;
    }
  }
  // Without a window the base class provides the hold. The title is used only there; a hold on the
  // window passes on just the reason.
  if (!link) {
    return UiBackend::HoldSessionEnd(dlg, title, reason, std::move(onRefused));
  }
  return std::make_unique<WindowSessionEndHold>(std::move(link), reason, std::move(onRefused));
}

std::optional<std::string> Win32Backend::AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) {
  return win32ui::AskSaveFile(impl_->Find(&dlg), ask.title, ask.folder, ask.name, ask.filterName,
                              ask.pattern);
}

int Win32Backend::Show(CWnd* owner, const char* text, const char* caption, unsigned type) {
  // A missing owner, or one whose dialog has no window, gives a box without an owner.
  const win32ui::Window window =
      owner != nullptr && owner->GetOwnerDialog() != nullptr ? impl_->Find(owner->GetOwnerDialog()) : 0;
  // Null texts become empty ones, as a string_view must not be built from a null pointer. If the
  // box cannot be shown, the answer is IDOK for a lone OK button and IDCANCEL for OK/Cancel.
  const win32ui::BoxAnswer answer = win32ui::ShowMessageBox(
      window, text != nullptr ? text : "", caption != nullptr ? caption : "", ToBoxStyle(type));
  return answer == win32ui::BoxAnswer::Ok ? IDOK : IDCANCEL;
}
