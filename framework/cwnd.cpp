/*
 * Carries out calls on windows, controls and system menus, whose objects hold little more than a
 * dialog and an id. The methods hand a lambda to the dialog's Call, which looks up the state there
 * and passes any change to Apply as a UiChange. Call returns after the lambda is done, so the
 * lambdas can fill the caller's locals by reference. Those locals mostly start with the answer for
 * a window that does not exist, which then stands when nothing is found. PostPos is the exception
 * that does not wait.
 */
#include "framework/cwnd.h"

#include "framework/cdialog.h"
#include "platform/inert_text.h"

#include <algorithm>
#include <cstring>

// The control classes name CWnd's entry as their base, and its null base ends the chain.
const CRuntimeClass CWnd::classCWnd{"CWnd", nullptr};
const CRuntimeClass CButton::classCButton{"CButton", &CWnd::classCWnd};
const CRuntimeClass CStatic::classCStatic{"CStatic", &CWnd::classCWnd};
const CRuntimeClass CEdit::classCEdit{"CEdit", &CWnd::classCWnd};
const CRuntimeClass CProgressCtrl::classCProgressCtrl{"CProgressCtrl", &CWnd::classCWnd};

CWnd::~CWnd() = default;

BOOL CWnd::IsWindow() const {
  CDialog* d = dialog_;
  if (d == nullptr) {
    return FALSE;
  }
  bool exists = false;
  d->Call([&] { exists = d->Control(id_) != nullptr; });
  return exists ? TRUE : FALSE;
}

// A null text is taken as empty. The change is complete before it goes to the dialog's thread, so
// the lambda has only to apply it.
void CWnd::SetWindowTextA(const char* text) {
  CDialog* d = dialog_;
  if (d == nullptr) {
    return;
  }
  // Texts may carry a scanner's answers or a path: nothing in them reorders
  // or hides what the window shows.
  UiChange change{ChangeKind::Text, id_,
                  platform::InertText(text ? text : "", platform::LineBreaks::kAsGiven)};
  d->Call([&] { d->Apply(change); });
}

std::string CWnd::GetWindowText() const {
  std::string text;
  if (CDialog* d = dialog_) {
    // The text is copied inside the call, while the dialog's thread is held; the caller gets a
    // string of its own.
    d->Call([&] {
      if (const ControlState* c = d->Control(id_)) {
        text = c->text;
      }
    });
  }
  return text;
}

int CWnd::GetWindowTextA(char* buffer, int maxCount) const {
  if (buffer == nullptr || maxCount <= 0) {
    return 0;
  }
  std::string text = GetWindowText();
  // One byte is kept for the terminator: with maxCount 5, "abcdefg" gives "abcd" and the result 4.
  // The limit counts bytes, not characters.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Counts bytes without a terminator, so a buffer for GetWindowTextA needs one more.
int CWnd::GetWindowTextLength() const {
  return static_cast<int>(GetWindowText().size());
}

BOOL CWnd::EnableWindow(BOOL enable) {
  bool wasDisabled = false;
  if (CDialog* d = dialog_) {
    d->Call([&] {
      if (const ControlState* c = d->Control(id_)) {
        // Read before Apply, which changes the very state that c points to.
        wasDisabled = !c->enabled;
        d->Apply(UiChange{ChangeKind::Enable, id_, {}, enable != FALSE});
      }
    });
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
  bool enabled = false;
  if (CDialog* d = dialog_) {
    d->Call([&] {
      if (const ControlState* c = d->Control(id_)) {
        enabled = c->enabled;
      }
    });
  }
  return enabled ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int command) {
  bool wasVisible = false;
  if (CDialog* d = dialog_) {
    d->Call([&] {
      if (const ControlState* c = d->Control(id_)) {
        wasVisible = c->visible;
        // Any command other than SW_HIDE shows the window.
        d->Apply(UiChange{ChangeKind::Show, id_, {}, command != SW_HIDE});
      }
    });
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  bool visible = false;
  if (CDialog* d = dialog_) {
    d->Call([&] {
      if (const ControlState* c = d->Control(id_)) {
        visible = c->visible;
      }
    });
  }
  return visible ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus() {
  CWnd* previous = nullptr;
  if (CDialog* d = dialog_) {
    d->Call([&] {
      // An id without a control leaves the focus where it is.
      if (d->Control(id_) == nullptr) {
        return;
      }
      // Has to come before SetFocusTo, or this window would be returned as its own predecessor.
      previous = d->ItemObject(d->state_.focus);
      d->SetFocusTo(id_);
    });
  }
  return previous;
}

// Only a dialog, whose own id is 0, has items; asked of a control, this gives nullptr.
CWnd* CWnd::GetDlgItem(int id) const {
  CWnd* item = nullptr;
  if (CDialog* d = dialog_; d != nullptr && id_ == 0) {
    d->Call([&] { item = d->ItemObject(id); });
  }
  return item;
}

void CWnd::SetDlgItemTextA(int id, const char* text) {
  if (CWnd* item = GetDlgItem(id)) {
    item->SetWindowTextA(text);
  }
}

int CWnd::GetDlgItemTextA(int id, char* buffer, int maxCount) const {
  if (CWnd* item = GetDlgItem(id)) {
    return item->GetWindowTextA(buffer, maxCount);
  }
  // For a missing control the buffer still becomes an empty string, so a caller that ignores the
  // result does not read old bytes.
  if (buffer != nullptr && maxCount > 0) {
    buffer[0] = '\0';
  }
  return 0;
}

std::string CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? item->GetWindowText() : std::string();
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
  CMenu* menu = nullptr;
  if (CDialog* d = dialog_; d != nullptr && id_ == 0) {
    d->Call([&] {
      if (!d->state_.hasSysMenu) {
        return;
      }
      if (bRevert) {
        // Only the Close item is set back by this change; it also brings back a Close item that
        // RemoveMenu took away.
        d->Apply(UiChange{ChangeKind::SysMenuClose, 0, {}, false, static_cast<int>(SysMenuClose::Enabled)});
        return;
      }
      // The dialog owns the menu object; the caller must not delete it.
      menu = d->sysMenu_.get();
    });
  }
  return menu;
}

HICON CWnd::SetIcon(HICON icon, BOOL bBigIcon) {
  HICON previous;
  if (CDialog* d = dialog_; d != nullptr && id_ == 0) {
    d->Call([&] {
      // The old icon is taken before Apply replaces it; the flag of the change says which of the
      // two icons is meant.
      previous = bBigIcon ? d->state_.bigIcon : d->state_.smallIcon;
      d->Apply(UiChange{ChangeKind::WindowIcon, 0, {}, bBigIcon != FALSE, 0, 0, icon});
    });
  }
  return previous;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  HICON icon;
  if (CDialog* d = dialog_; d != nullptr && id_ == 0) {
    d->Call([&] { icon = bBigIcon ? d->state_.bigIcon : d->state_.smallIcon; });
  }
  return icon;
}

UINT CMenu::EnableMenuItem(UINT id, UINT flags) {
  UINT previous = kNoMenuItem;
  if ((flags & MF_BYPOSITION) != 0) {
    return previous;
  }
  CDialog& d = dialog_;
  // Close is a state of its own in the dialog, while appended items stand in a list, hence the two
  // paths.
  if (id != SC_CLOSE) {
    d.Call([&] {
      for (const SysMenuItem& item : d.state_.menuItems) {
        // Separators are stored with id 0, so 0 must never match an item.
        if (item.id == id && id != 0) {
          previous = item.enabled ? MF_ENABLED : MF_GRAYED;
          // The item's text goes along unchanged. The return after it matters, as the loop must
          // not go on over a list that Apply may have altered.
          d.Apply(UiChange{ChangeKind::SysMenuItem, 0, item.text, (flags & (MF_GRAYED | MF_DISABLED)) == 0,
                           static_cast<int>(id)});
          return;
        }
      }
    });
    return previous;
  }
  d.Call([&] {
    // A removed Close item cannot be enabled again from here; kNoMenuItem is the answer.
    if (!d.state_.hasSysMenu || d.state_.close == SysMenuClose::Removed) {
      return;
    }
    previous = d.state_.close == SysMenuClose::Grayed ? MF_GRAYED : MF_ENABLED;
    // Both flags end in the one state Grayed, so a later call reports MF_GRAYED even when
    // MF_DISABLED was given.
    SysMenuClose next =
        (flags & (MF_GRAYED | MF_DISABLED)) != 0 ? SysMenuClose::Grayed : SysMenuClose::Enabled;
    d.Apply(UiChange{ChangeKind::SysMenuClose, 0, {}, false, static_cast<int>(next)});
  });
  return previous;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
  const bool separator = (flags & MF_SEPARATOR) != 0;
  // Windows uses the low four bits of a system command itself, so an id must leave them zero: 0x20
  // has them free, 0x28 does not.
  if (!separator && (id < kFirstSysMenuCommand || id > kLastSysMenuCommand || id % 16 != 0)) {
    return FALSE;
  }
  bool appended = false;
  CDialog& d = dialog_;
  d.Call([&] {
    if (!d.state_.hasSysMenu) {
      return;
    }
    for (const SysMenuItem& item : d.state_.menuItems) {
      // Separators all share id 0 and may repeat; a command id may not. EnableMenuItem sends the
      // same kind of change for an existing item, so a known id is turned away before it gets that
      // far.
      if (!separator && item.id == id) {
        return;
      }
    }
    d.Apply(UiChange{ChangeKind::SysMenuItem, 0,
                     separator || text == nullptr ? std::string() : std::string(text),
                     (flags & (MF_GRAYED | MF_DISABLED)) == 0, separator ? 0 : static_cast<int>(id)});
    appended = true;
  });
  return appended ? TRUE : FALSE;
}

BOOL CMenu::RemoveMenu(UINT id, UINT flags) {
  bool removed = false;
  // Only Close can be removed, and only by command; appended items stay.
  if (id != SC_CLOSE || (flags & MF_BYPOSITION) != 0) {
    return FALSE;
  }
  CDialog& d = dialog_;
  d.Call([&] {
    if (!d.state_.hasSysMenu || d.state_.close == SysMenuClose::Removed) {
      return;
    }
    d.Apply(UiChange{ChangeKind::SysMenuClose, 0, {}, false, static_cast<int>(SysMenuClose::Removed)});
    removed = true;
  });
  return removed ? TRUE : FALSE;
}

HICON CStatic::SetIcon(HICON icon) {
  HICON previous;
  if (CDialog* d = GetOwnerDialog()) {
    // The base class keeps its dialog and id private, so the controls go through the accessors.
    int id = GetDlgCtrlID();
    d->Call([&] {
      if (const ControlState* c = d->Control(id)) {
        previous = c->icon;
        d->Apply(UiChange{ChangeKind::Icon, id, {}, false, 0, 0, icon});
      }
    });
  }
  return previous;
}

HICON CStatic::GetIcon() const {
  HICON icon;
  if (CDialog* d = GetOwnerDialog()) {
    int id = GetDlgCtrlID();
    d->Call([&] {
      if (const ControlState* c = d->Control(id)) {
        icon = c->icon;
      }
    });
  }
  return icon;
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  if (CDialog* d = GetOwnerDialog()) {
    int id = GetDlgCtrlID();
    d->Call([&] {
      ControlState* c = d->Control(id);
      if (c == nullptr) {
        return;
      }
      // The range goes first, so that the position below is set when the new limits already hold.
      // At position 80, a new range of 0 to 50 moves the bar to 50.
      d->Apply(UiChange{ChangeKind::ProgressRange, id, {}, false, lower, upper});
      // The position stays inside the new range.
      int pos = std::clamp(c->pos, std::min(lower, upper), std::max(lower, upper));
      d->Apply(UiChange{ChangeKind::Progress, id, {}, false, pos});
    });
  }
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // Both are set first, so an unbound or missing bar gives 0 and 0 and not the caller's old
  // values.
  lower = 0;
  upper = 0;
  if (CDialog* d = GetOwnerDialog()) {
    int id = GetDlgCtrlID();
    d->Call([&] {
      if (const ControlState* c = d->Control(id)) {
        lower = c->lower;
        upper = c->upper;
      }
    });
  }
}

// The lambda reads posted_ when it runs, not when it is posted, so one run shows the newest
// position.
CProgressCtrl::CProgressCtrl() : showPosted_([this] { SetPos(posted_.load()); }) {}

void CProgressCtrl::PostPos(int pos) {
  // Stored before posting, or the dialog's thread could run the call with the old value. If 10 and
  // then 11 are stored before it runs, it shows 11.
  posted_.store(pos);
  if (CDialog* d = GetOwnerDialog()) {
    d->Post(showPosted_);
  }
}

int CProgressCtrl::SetPos(int pos) {
  // The bar moves all through a download: the call captures one pointer, so
  // carrying it to the dialog's thread allocates nothing.
  struct Call {
    CDialog* d;
    int id;
    int pos;
    int previous;
  } call{GetOwnerDialog(), GetDlgCtrlID(), pos, 0};
  if (call.d != nullptr) {
    // The lambda points into this stack frame, which holds only because Call waits until it is
    // done.
    call.d->Call([p = &call] {
      ControlState* c = p->d->Control(p->id);
      if (c == nullptr) {
        return;
      }
      p->previous = c->pos;
      // The limits are read on the dialog's thread, so they are the current ones: in a range of 0
      // to 100, 120 becomes 100.
      int clamped = std::clamp(p->pos, std::min(c->lower, c->upper), std::max(c->lower, c->upper));
      p->d->Apply(UiChange{ChangeKind::Progress, p->id, {}, false, clamped});
    });
  }
  return call.previous;
}

int CProgressCtrl::GetPos() const {
  int pos = 0;
  if (CDialog* d = GetOwnerDialog()) {
    int id = GetDlgCtrlID();
    d->Call([&] {
      if (const ControlState* c = d->Control(id)) {
        pos = c->pos;
      }
    });
  }
  return pos;
}
