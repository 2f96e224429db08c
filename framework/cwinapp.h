#pragma once

#include "framework/cwnd.h"
#include "framework/icon.h"
#include "framework/win_types.h"

#include <cstdint>
#include <functional>
#include <span>

class UiBackend;

// The bytes of icon resource `id` (an .ico or .png file image), empty when
// there is none. The application supplies it from its resources.
using IconResourceLookup = std::function<std::span<const std::uint8_t>(int id)>;

// The application object: exactly one, constructed before AfxWinMain runs.
class CWinApp {
public:
  CWinApp() noexcept;
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up; TRUE goes on to Run, FALSE ends the program. Default: TRUE.
  virtual BOOL InitInstance();
  // Default: nothing to run (no windows outside modal dialogs); ExitInstance().
  virtual int Run();
  // The program's exit status. Default: 0.
  virtual int ExitInstance();

  // Icon resource `id` through the lookup; nullptr when missing.
  HICON LoadIcon(int id) const;
  void SetIconResources(IconResourceLookup lookup) { icons_ = std::move(lookup); }

  platform::HMODULE m_hInstance = 0; // platform::InstanceHandle() once AfxWinMain runs
  int m_argc = 0;                    // the command line: m_argv[0] is the program
  char** m_argv = nullptr;
  CWnd* m_pMainWnd = nullptr;

private:
  IconResourceLookup icons_;
};

// The application object (nullptr before it is constructed).
CWinApp* AfxGetApp() noexcept;

// The program: makes `backend` current, hands the command line to the
// application object, runs InitInstance (then Run when it says TRUE, else
// ExitInstance) and returns the exit status. -1 when there is no application object.
int AfxWinMain(int argc, char** argv, UiBackend& backend);
