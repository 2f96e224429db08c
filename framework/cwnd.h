#pragma once

#include "framework/call_queue.h"
#include "framework/icon.h"
#include "framework/message_box.h"
#include "framework/win_types.h"

#include <atomic>
#include <string>

class CDataExchange;
class CDialog;
class CMenu;

// Run-time class information: a class's name and its base's.
struct CRuntimeClass {
  const char* m_lpszClassName;
  const CRuntimeClass* m_pBaseClass;
};

// A window: a dialog, or one control of a dialog named by its id. The object
// is a handle; what the window shows lives in its dialog (DialogState).
//
// Every call may come from any thread. From a thread other than the dialog's
// own (the one running DoModal), the call is carried to the dialog's thread
// and waits there for it, like a synchronous window message. A call on a
// window that does not exist (not bound, dialog not running, or already
// destroyed) does nothing and answers 0 / empty / nullptr.
class CWnd {
public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  static const CRuntimeClass classCWnd;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCWnd; }

  // 0 for a dialog, else the control's id.
  int GetDlgCtrlID() const noexcept { return id_; }
  // The dialog this window belongs to (itself for a dialog); nullptr when unbound.
  CDialog* GetOwnerDialog() const noexcept { return dialog_; }
  // The window exists now (bound and its dialog's window alive).
  BOOL IsWindow() const;

  void SetWindowTextA(const char* text);
  void SetWindowText(const char* text) { SetWindowTextA(text); }
  // Copies at most maxCount - 1 bytes and a terminator; returns the bytes copied.
  int GetWindowTextA(char* buffer, int maxCount) const;
  std::string GetWindowText() const;
  int GetWindowTextLength() const;

  // Returns nonzero when the window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  // SW_SHOW or SW_HIDE; returns nonzero when the window was visible before.
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  // Gives this window the focus; returns the window that had it (nullptr: none).
  CWnd* SetFocus();
  // Minimised. Our windows never report it (the window system draws the icon).
  BOOL IsIconic() const { return FALSE; }

  // Dialog only: the control with this id (nullptr when missing). The object
  // lives as long as the dialog object; cast to CEdit*, CStatic*, CButton* or
  // CProgressCtrl* after the control's kind.
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemTextA(int id, const char* text);
  void SetDlgItemText(int id, const char* text) { SetDlgItemTextA(id, text); }
  int GetDlgItemTextA(int id, char* buffer, int maxCount) const;
  std::string GetDlgItemText(int id) const;

  // Dialog only: its system menu (nullptr when the dialog has none). bRevert
  // TRUE restores the menu (Close enabled) and answers nullptr.
  CMenu* GetSystemMenu(BOOL bRevert) const;
  // Dialog only: the window's big (TRUE) or small (FALSE) icon; returns the previous one.
  HICON SetIcon(HICON icon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;

protected:
  friend class CDialog;
  friend void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
  // Makes this object stand for control `id` of `dialog` (id 0: the dialog).
  void Attach(CDialog* dialog, int id) noexcept {
    dialog_ = dialog;
    id_ = id;
  }

private:
  CDialog* dialog_ = nullptr;
  int id_ = 0;
};

// A dialog's system menu: its Close item (SC_CLOSE) and the items the
// program appends below it, each sending its command id to the dialog's
// OnSysCommand when chosen.
class CMenu {
public:
  explicit CMenu(CDialog& dialog) noexcept : dialog_(dialog) {}
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // MF_BYCOMMAND with MF_ENABLED, MF_GRAYED or MF_DISABLED (both grey the item);
  // returns the previous state (MF_ENABLED / MF_GRAYED), kNoMenuItem when the
  // item is not there (removed, another id, or MF_BYPOSITION).
  UINT EnableMenuItem(UINT id, UINT flags);
  // Appends a command item (MF_STRING, with MF_GRAYED to grey it) whose id
  // lies between kFirstSysMenuCommand and kLastSysMenuCommand, a multiple of
  // 16, or a separator (MF_SEPARATOR); FALSE for another id or one already
  // there.
  BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
  // MF_BYCOMMAND; FALSE when the item is not there.
  BOOL RemoveMenu(UINT id, UINT flags);

private:
  CDialog& dialog_;
};

class CButton : public CWnd {
public:
  static const CRuntimeClass classCButton;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCButton; }
};

class CStatic : public CWnd {
public:
  static const CRuntimeClass classCStatic;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCStatic; }
  // Static icon control: shows the icon; returns the previous one.
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};

class CEdit : public CWnd {
public:
  static const CRuntimeClass classCEdit;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCEdit; }
};

// Range 0..100 unless set; positions are kept inside the range.
class CProgressCtrl : public CWnd {
public:
  static const CRuntimeClass classCProgressCtrl;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCProgressCtrl; }
  void SetRange(short lower, short upper) { SetRange32(lower, upper); }
  void SetRange32(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  CProgressCtrl();
  // Returns the previous position.
  int SetPos(int pos);
  int GetPos() const;
  // Any thread: the bar moves to pos without waiting for the dialog's
  // thread. Positions handed over faster than the dialog takes them are
  // skipped; the newest one is always shown.
  void PostPos(int pos);

private:
  std::atomic<int> posted_{0};
  GuiCallQueue::Posted showPosted_;
};
