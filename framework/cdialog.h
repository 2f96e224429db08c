#pragma once

#include "framework/call_queue.h"
#include "framework/cwnd.h"
#include "framework/dialog_state.h"
#include "framework/dialog_template.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CDialog;
class UiBackend;

// The data exchange of one UpdateData call.
class CDataExchange {
public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate) noexcept
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CDialog* m_pDlgWnd;
};

// Binds a member control object to the dialog's control `id`.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// The click table that stands in for a message map: a dialog lists
//   const MessageMapEntry CMyDlg::kMessageMap[] = {
//       ON_BN_CLICKED(1001, &CMyDlg::OnBnClickedStart), ...};
// (a static constexpr member, so private handlers may be named) and returns
// it from GetMessageMap(). A click on a button not in the table goes to OnOK
// (IDOK) or OnCancel (IDCANCEL), else nowhere.
struct MessageMapEntry {
  int id;
  void (*handler)(CDialog& dialog);
};

template <class T> struct HandlerClass;
template <class D> struct HandlerClass<void (D::*)()> { using type = D; };
// Calls a dialog class's handler on a dialog of that class.
template <auto Handler> void ClickThunk(CDialog& dialog) {
  using D = typename HandlerClass<decltype(Handler)>::type;
  (static_cast<D&>(dialog).*Handler)();
}
#define ON_BN_CLICKED(id, memberFn) (::MessageMapEntry{(id), &::ClickThunk<memberFn>})

// Keys that the dialog manager handles itself.
enum class DialogKey : std::uint8_t {
  Enter,    // the push button that has the focus, else the default one, else IDOK
  Escape,   // IDCANCEL
  AltF4,    // like the close box: IDCANCEL unless Close is greyed or removed
  Space,    // presses the push button that has the focus
  Tab,      // the focus to the next enabled, visible tab stop
  ShiftTab, // the focus to the previous one
};

// A modal dialog built from a template. DoModal creates the window through
// the current backend, runs OnInitDialog, runs the modal loop until EndDialog,
// then calls DestroyWindow.
class CDialog : public CWnd {
public:
  explicit CDialog(const DlgTemplate& dialogTemplate, CWnd* parent = nullptr);
  ~CDialog() override;

  static const CRuntimeClass classCDialog;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCDialog; }

  // IDOK, IDCANCEL or whatever EndDialog was given; -1 when the window could
  // not be made (no backend installed, or the backend refused).
  virtual INT_PTR DoModal();
  // Default: UpdateData(FALSE) (binds the DDX controls); TRUE. TRUE gives the
  // focus to the first enabled, visible tab stop.
  virtual BOOL OnInitDialog();
  // Default: UpdateData(TRUE), then EndDialog(IDOK).
  virtual void OnOK();
  // Default: EndDialog(IDCANCEL).
  virtual void OnCancel();
  // Ends the modal loop with this result (any thread).
  void EndDialog(int result);
  // Called when the modal loop has ended; the default destroys the window,
  // after which every call on it or its controls does nothing.
  virtual BOOL DestroyWindow();
  // Runs DoDataExchange; TRUE.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Moves the focus to a control of this dialog (WM_NEXTDLGCTL with lParam TRUE).
  void GotoDlgCtrl(CWnd* control);

  const DlgTemplate& Template() const noexcept { return template_; }
  CWnd* GetParent() const noexcept { return parent_; }

  // ---- The backends' side. Everything below runs on the dialog's thread
  // unless said otherwise.

  // What the window shows now.
  const DialogState& State() const noexcept { return state_; }
  // A user's click on a push button; false (and nothing happens) when the
  // button is missing, disabled or hidden.
  bool ClickButton(int id);
  void PressKey(DialogKey key);
  // The push button that Enter presses now (0: none, Enter means IDOK): the
  // focused push button while it has the focus, else the template's default.
  int DefaultButton() const;
  // The close box, Alt+F4 or the system menu's Close: IDCANCEL unless the
  // Close item is greyed or removed (or there is no system menu); false then.
  bool RequestClose();
  // The user chose an item of the system menu: Close as RequestClose, an
  // appended item's command goes to OnSysCommand; false (and nothing happens)
  // when the item is missing or greyed.
  bool SysCommand(UINT id);
  // What a screen reader calls the control (0: the window) when its text and
  // kind do not say it: a box named by its row's label and its column, say.
  // Empty by default: the backend's own naming (the text, a label).
  virtual std::string AccessibleName(int id) const {
    (void)id;
    return {};
  }
  // The user moved the focus to a control (Tab, a click).
  void UserMovedFocus(int id);
  // A user edited an edit control's text (only for edits that are not read-only).
  void UserEditedText(int id, const std::string& text);
  // EndDialog was called (any thread).
  bool IsModalEnded() const noexcept;
  int ModalResult() const noexcept;
  // Runs the calls that other threads queued for this dialog; returns how many.
  std::size_t RunPendingCalls();
  // Waits until another thread queues a call or ends the dialog, or until the
  // time is up (a backstop; the headless loop waits here instead of polling).
  // True when there is something to do.
  bool WaitForCalls(std::chrono::milliseconds limit);
  // The thread running this dialog's modal loop is the calling one.
  bool OnDialogThread() const noexcept;
  // Any thread: runs fn on the dialog's thread while its window exists and
  // waits for it; false (fn not run) when the window does not exist.
  bool Call(const std::function<void()>& fn) const;
  // Any thread: has the call run on the dialog's thread without waiting for
  // it (at once on that thread); false when the window does not exist.
  bool Post(GuiCallQueue::Posted& call) const;

protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  // An appended system-menu item was chosen (its command id). Default: nothing.
  virtual void OnSysCommand(UINT id) { (void)id; }
  // The click table; empty by default.
  virtual std::span<const MessageMapEntry> GetMessageMap() const { return {}; }

private:
  friend class CWnd;
  friend class CMenu;
  friend class CStatic;
  friend class CProgressCtrl;
  friend void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

  // Model changes, dialog thread only: update the state and tell the backend.
  void Apply(const UiChange& change);
  ControlState* Control(int id);
  // GetDlgItem's object for a control id (nullptr for 0 or a missing id).
  CWnd* ItemObject(int id) const;
  void CreateControls();
  void SetFocusTo(int id);
  void LoseFocusIfGone(const ControlState& c);
  void MoveFocus(bool forward);
  void OnCommand(int id);
  void Destroy();

  const DlgTemplate& template_;
  CWnd* parent_;
  DialogState state_;
  std::vector<std::unique_ptr<CWnd>> items_; // GetDlgItem's objects, template order
  std::unique_ptr<CMenu> sysMenu_;
  std::unique_ptr<GuiCallQueue> calls_;
  UiBackend* backend_ = nullptr;
  bool alive_ = false; // the window exists (dialog thread's view)
  std::atomic<bool> ended_{false};
  std::atomic<int> result_{0};
};
