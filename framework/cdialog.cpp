/*
 * Runs a modal dialog as a state model that an installed backend shows and drives. DoModal fills
 * state_ from the template, opens the call queue, has the backend create the window and run its
 * loop, then tears down through Destroy. Apply updates state_ and passes changes on to the
 * backend; user commands come back through ClickButton, PressKey and SysCommand and lead to
 * OnCommand or OnSysCommand. Other threads must come in through Call or Post, because state_ and
 * alive_ are read and written without a lock on the dialog's thread.
 */
#include "framework/cdialog.h"

#include "framework/backend.h"
#include "framework/call_queue.h"

#include <algorithm>

const CRuntimeClass CDialog::classCDialog{"CDialog", &CWnd::classCWnd};

namespace {

bool IsPushButton(const ControlState& c) {
  return c.item != nullptr && (c.item->kind == CtlKind::PushButton || c.item->kind == CtlKind::DefPushButton);
}

std::unique_ptr<CWnd> MakeItemObject(CtlKind kind) {
  switch (kind) {
  case CtlKind::Edit:
    return std::make_unique<CEdit>();
  case CtlKind::StaticText:
  case CtlKind::StaticIcon:
    return std::make_unique<CStatic>();
  case CtlKind::ProgressBar:
    return std::make_unique<CProgressCtrl>();
  case CtlKind::PushButton:
  case CtlKind::DefPushButton:
  case CtlKind::GroupBox:
    break;
  }
  // Push buttons and group boxes share this class, as would a kind the switch does not list.
  return std::make_unique<CButton>();
}

} // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) {
    return;
  }
  control.Attach(pDX->m_pDlgWnd, id);
}

CDialog::CDialog(const DlgTemplate& dialogTemplate, CWnd* parent)
    : template_(dialogTemplate), parent_(parent), sysMenu_(std::make_unique<CMenu>(*this)),
      calls_(std::make_unique<GuiCallQueue>([this] {
        // Runs with the queue's lock held, on whichever thread queued the call, so Wake must not
        // call back into the queue: the lock is not recursive.
        if (backend_ != nullptr) {
          backend_->Wake(*this);
        }
      })) {
  Attach(this, 0);
}

CDialog::~CDialog() {
  // Destroy is called directly because overrides of DestroyWindow can no longer be reached from
  // this destructor.
  Destroy();
}

void CDialog::CreateControls() {
  state_ = DialogState{};
  state_.templateId = template_.id;
  state_.window.text = template_.caption ? template_.caption : "";
  state_.window.visible = false;
  state_.hasSysMenu = (template_.style & dlgstyle::kSysMenu) != 0;
  state_.close = SysMenuClose::Enabled;
  for (const DlgItemTemplate& item : template_.items) {
    ControlState c;
    c.id = item.id;
    // Points into the template, which the dialog holds only by reference, so the template must
    // outlive the dialog.
    c.item = &item;
    c.text = item.text ? item.text : "";
    c.enabled = (item.style & ctl::kDisabled) == 0;
    c.visible = (item.style & ctl::kHidden) == 0;
    state_.controls.push_back(std::move(c));
  }
  // The item objects are made once and kept for later DoModal runs, so pointers to them stay valid
  // while state_ is rebuilt each time.
  if (items_.empty()) {
    for (const DlgItemTemplate& item : template_.items) {
      items_.push_back(MakeItemObject(item.kind));
      items_.back()->Attach(this, item.id);
    }
  }
}

INT_PTR CDialog::DoModal() {
  UiBackend* backend = CurrentBackend();
  // A second DoModal while the window exists is refused and leaves the running dialog untouched.
  if (backend == nullptr || alive_) {
    return -1;
  }
  ended_ = false;
  result_ = 0;
  CreateControls();
  // Set before the queue opens, since another thread's call may run the wake callback as soon as
  // calls are accepted.
  backend_ = backend;
  calls_->Open();
  alive_ = true;
  if (!backend->CreateDialogWindow(*this)) {
    calls_->Close();
    alive_ = false;
    backend_ = nullptr;
    return -1;
  }
  BOOL focusFirst = OnInitDialog();
  if (focusFirst && alive_) {
    for (const ControlState& c : state_.controls) {
      if (c.item && (c.item->style & ctl::kTabStop) != 0 && c.enabled && c.visible) {
        SetFocusTo(c.id);
        break;
      }
    }
  }
  // If OnInitDialog already ended the dialog, the loop is skipped, the window is never marked
  // visible and that result is returned.
  if (alive_ && !ended_) {
    state_.window.visible = true;
    backend->RunModalLoop(*this);
  }
  DestroyWindow();
  Destroy(); // in case an override did not call ours
  return result_;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result) {
  // Stored before ended_, so a thread that sees the dialog ended also reads the result belonging
  // to it.
  result_ = result;
  ended_ = true;
  calls_->Poke();
}

BOOL CDialog::DestroyWindow() {
  Destroy();
  return TRUE;
}

void CDialog::Destroy() {
  // Makes repeated calls harmless: DoModal and the destructor may both arrive here after
  // DestroyWindow has done the work.
  if (!alive_) {
    return;
  }
  // Calls still waiting in other threads are released unrun.
  calls_->Close();
  // Cleared before the backend is told, so Apply and Control do nothing during the teardown, while
  // state_ can still be read for a last look.
  alive_ = false;
  state_.window.visible = false;
  if (backend_ != nullptr) {
    backend_->DestroyDialogWindow(*this);
  }
  // Cleared only after Close: the wake callback runs only under the lock of an open queue, so no
  // other thread can be reading the pointer now.
  backend_ = nullptr;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control == nullptr || control->GetOwnerDialog() != this) {
    return;
  }
  int id = control->GetDlgCtrlID();
  // Capturing id by reference works because Call does not return until the lambda has run or been
  // dropped.
  Call([&] { SetFocusTo(id); });
}

bool CDialog::Call(const std::function<void()>& fn) const {
  // On the dialog's own thread fn must run directly; Send would wait for a queue that only this
  // thread empties.
  if (calls_->OnDialogThread()) {
    if (!alive_) {
      return false;
    }
    fn();
    return true;
  }
  return calls_->Send(fn);
}

bool CDialog::Post(GuiCallQueue::Posted& call) const {
  if (calls_->OnDialogThread()) {
    // Runs ahead of calls still queued, and leaves an earlier posting of the same call in the
    // queue to run again later.
    return Call([&] { call.Run(); });
  }
  return calls_->Post(call);
}

ControlState* CDialog::Control(int id) {
  return alive_ ? state_.Find(id) : nullptr;
}

CWnd* CDialog::ItemObject(int id) const {
  if (!alive_ || id == 0) {
    return nullptr;
  }
  // Matches by position, as items_ was filled in template order. With duplicate ids the first item
  // wins.
  for (std::size_t i = 0; i < template_.items.size() && i < items_.size(); ++i) {
    if (template_.items[i].id == id) {
      return items_[i].get();
    }
  }
  return nullptr;
}

// A control that is disabled or hidden loses the focus, and nothing has it
// then, as on the system's dialogs: the next GotoDlgCtrl, even to the same
// control, gives it back.
void CDialog::LoseFocusIfGone(const ControlState& c) {
  if (c.id == state_.focus && (!c.enabled || !c.visible)) {
    state_.focus = 0;
  }
}

void CDialog::SetFocusTo(int id) {
  Apply(UiChange{ChangeKind::Focus, id});
}

void CDialog::Apply(const UiChange& change) {
  if (!alive_) {
    return;
  }
  // Stays true for a kind that makes no comparison, so that change is always reported; the others
  // reach the backend only when a value differs.
  bool changed = true;
  if (change.kind == ChangeKind::Focus) {
    changed = state_.focus != change.control;
    state_.focus = change.control;
  } else if (change.kind == ChangeKind::WindowIcon) {
    HICON& icon = change.flag ? state_.bigIcon : state_.smallIcon;
    changed = icon != change.icon;
    icon = change.icon;
  } else if (change.kind == ChangeKind::SysMenuClose) {
    auto next = static_cast<SysMenuClose>(change.value);
    changed = state_.close != next;
    state_.close = next;
  } else if (change.kind == ChangeKind::SysMenuItem) {
    const auto id = static_cast<UINT>(change.value);
    // Id 0 never matches, so each item with that id is appended anew, while a known nonzero id has
    // its entry updated in place.
    auto it = std::find_if(state_.menuItems.begin(), state_.menuItems.end(),
                           [id](const SysMenuItem& item) { return id != 0 && item.id == id; });
    if (it == state_.menuItems.end()) {
      state_.menuItems.push_back(SysMenuItem{id, change.text, change.flag});
    } else {
      changed = it->enabled != change.flag || it->text != change.text;
      it->enabled = change.flag;
      it->text = change.text;
    }
  } else {
    ControlState* c = state_.Find(change.control);
    if (c == nullptr) {
      return;
    }
    switch (change.kind) {
    case ChangeKind::Text:
      c->text = change.text; // every setting counts, even of the same text
      break;
    case ChangeKind::Enable:
      changed = c->enabled != change.flag;
      c->enabled = change.flag;
      // Clears the focus in state_ directly; no separate Focus change is sent.
      LoseFocusIfGone(*c);
      break;
    case ChangeKind::Show:
      changed = c->visible != change.flag;
      c->visible = change.flag;
      LoseFocusIfGone(*c);
      break;
    case ChangeKind::Progress:
      changed = c->pos != change.value;
      c->pos = change.value;
      break;
    case ChangeKind::ProgressRange:
      changed = c->lower != change.value || c->upper != change.value2;
      c->lower = change.value;
      c->upper = change.value2;
      break;
    case ChangeKind::Icon:
      changed = c->icon != change.icon;
      c->icon = change.icon;
      break;
    default:
      break;
    }
  }
  if (changed && backend_ != nullptr) {
    backend_->ControlChanged(*this, change);
  }
}

void CDialog::OnCommand(int id) {
  // The table is searched first and the first match wins, so an entry for IDOK or IDCANCEL
  // replaces the call to OnOK or OnCancel.
  for (const MessageMapEntry& entry : GetMessageMap()) {
    if (entry.id == id && entry.handler != nullptr) {
      entry.handler(*this);
      return;
    }
  }
  if (id == IDOK) {
    OnOK();
  } else if (id == IDCANCEL) {
    OnCancel();
  }
}

bool CDialog::ClickButton(int id) {
  if (!alive_ || !state_.window.enabled) {
    return false;
  }
  const ControlState* c = state_.Find(id);
  if (c == nullptr || !IsPushButton(*c) || !c->enabled || !c->visible) {
    return false;
  }
  OnCommand(id);
  return true;
}

int CDialog::DefaultButton() const {
  if (const ControlState* c = state_.Find(state_.focus);
      c != nullptr && state_.focus != 0 && IsPushButton(*c) && c->enabled && c->visible) {
    return c->id;
  }
  for (const ControlState& c : state_.controls) {
    // Returned even when disabled or hidden: ClickButton then refuses it and Enter does nothing,
    // rather than falling back to IDOK.
    if (c.item && c.item->kind == CtlKind::DefPushButton) {
      return c.id;
    }
  }
  return 0;
}

void CDialog::MoveFocus(bool forward) {
  const auto& controls = state_.controls;
  const auto count = static_cast<std::ptrdiff_t>(controls.size());
  std::ptrdiff_t from = -1;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    if (controls[static_cast<std::size_t>(i)].id == state_.focus && state_.focus != 0) {
      from = i;
      break;
    }
  }
  // Without a focus, Tab starts at the first tab stop and Shift+Tab at the last.
  if (from < 0) {
    // With 4 controls, forward starts from 3 and first tries (3 + 1) % 4 = 0; backward starts from
    // 0 and first tries 3.
    from = forward ? count - 1 : 0;
  }
  // The last step comes back to the starting control, so a lone tab stop is found again. With no
  // controls the loop never runs, which also avoids a remainder by zero.
  for (std::ptrdiff_t step = 1; step <= count; ++step) {
    // The remainder keeps its sign in C++: -1 % 4 is -1, and adding 4 before the second remainder
    // gives 3.
    std::ptrdiff_t i = ((from + (forward ? step : -step)) % count + count) % count;
    const ControlState& c = controls[static_cast<std::size_t>(i)];
    if (c.item && (c.item->style & ctl::kTabStop) != 0 && c.enabled && c.visible) {
      SetFocusTo(c.id);
      return;
    }
  }
}

void CDialog::PressKey(DialogKey key) {
  if (!alive_ || !state_.window.enabled) {
    return;
  }
  switch (key) {
  case DialogKey::Enter:
    if (int id = DefaultButton(); id != 0) {
      ClickButton(id);
    } else {
      OnCommand(IDOK);
    }
    return;
  case DialogKey::Escape:
    // Unlike Alt+F4, Escape does not look at the state of the system menu's Close item.
    OnCommand(IDCANCEL);
    return;
  case DialogKey::AltF4:
    RequestClose();
    return;
  case DialogKey::Space:
    if (const ControlState* c = state_.Find(state_.focus);
        c != nullptr && state_.focus != 0 && IsPushButton(*c)) {
      ClickButton(c->id);
    }
    return;
  case DialogKey::Tab:
  case DialogKey::ShiftTab:
    MoveFocus(key == DialogKey::Tab);
    return;
  }
}

bool CDialog::SysCommand(UINT id) {
  if (!alive_ || !state_.hasSysMenu) {
    return false;
  }
  // Handled before the appended items, so one that reuses this id is never chosen here.
  if (id == SC_CLOSE) {
    return RequestClose();
  }
  const auto it = std::find_if(state_.menuItems.begin(), state_.menuItems.end(),
                               [id](const SysMenuItem& item) { return id != 0 && item.id == id; });
  if (it == state_.menuItems.end() || !it->enabled || !state_.window.enabled) {
    return false;
  }
  OnSysCommand(id);
  return true;
}

bool CDialog::RequestClose() {
  if (!alive_ || !state_.hasSysMenu || state_.close != SysMenuClose::Enabled) {
    return false;
  }
  // True means the command was delivered; a handler may still leave the dialog open.
  OnCommand(IDCANCEL);
  return true;
}

void CDialog::UserMovedFocus(int id) {
  if (Control(id) != nullptr && id != 0 && state_.focus != id) {
    SetFocusTo(id);
  }
}

void CDialog::UserEditedText(int id, const std::string& text) {
  ControlState* c = Control(id);
  if (c != nullptr && c->item != nullptr && c->item->kind == CtlKind::Edit &&
      (c->item->style & ctl::kReadOnly) == 0) {
    // Written without Apply, so the backend is not told of an edit it has just reported itself.
    c->text = text;
  }
}

bool CDialog::IsModalEnded() const noexcept {
  return ended_;
}

int CDialog::ModalResult() const noexcept {
  return result_;
}

std::size_t CDialog::RunPendingCalls() {
  return calls_->RunPending();
}

bool CDialog::WaitForCalls(std::chrono::milliseconds limit) {
  // A poke serves only one Wait, so ended_ is checked as well and keeps the answer true once the
  // dialog has ended.
  return calls_->Wait(limit) || ended_;
}

bool CDialog::OnDialogThread() const noexcept {
  return calls_->OnDialogThread();
}
