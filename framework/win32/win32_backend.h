#pragma once

#include "framework/backend.h"

#include <cstdint>
#include <functional>
#include <memory>

// Real Win32 dialogs built from the templates: an in-memory dialog template
// per window, the common controls, MessageBoxW. Windows builds only; link
// tq_framework_win32.
class Win32Backend final : public UiBackend {
public:
  Win32Backend();
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  // Called on the dialog's thread once a dialog's window is shown, inside its
  // modal loop (tests use it to act on the window).
  void OnShown(std::function<void(CDialog& dlg)> hook);
  // The dialog's window (an HWND) while it exists, else 0.
  std::intptr_t Window(const CDialog& dlg) const;

  // UiBackend
  bool CreateDialogWindow(CDialog& dlg) override;
  void ControlChanged(CDialog& dlg, const UiChange& change) override;
  void RunModalLoop(CDialog& dlg) override;
  void Wake(CDialog& dlg) override;
  void DestroyDialogWindow(CDialog& dlg) override;
  int Show(CWnd* owner, const char* text, const char* caption, unsigned type) override;
  // The dialog's own window answers the session's end query.
  std::unique_ptr<SessionEndHold> HoldSessionEnd(CDialog& dlg, const std::string& title,
                                                 const std::string& reason,
                                                 std::function<void()> onRefused) override;
  void BringToFront() override; // bring_to_front.cpp
  std::optional<std::string> AskSaveFile(CDialog& dlg, const SaveFileAsk& ask) override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
