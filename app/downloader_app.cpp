#include "app/downloader_app.h"

#include "app/downloader_dlg.h"
#include "app/license_dlg.h"
#include "app/own_resources.h"
#include "app/runtime_report.h"
#include "app/session_recording.h"
#include "app/vendor_setting.h"
#include "device/log_module.h"
#include "diag/errlog.h"
#include "framework/backend.h"
#include "framework/message_box.h"
#include "framework/win_types.h"
#include "platform/knock.h"
#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "resources/texts.h"
#include "transport/tqcommio.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr char kOwnMutex[] = "VistoriaLX-PD7 Download tool";

// The sibling programs, checked in this order; the first one running wins.
struct Sibling {
  const char* mutexName;
  const char* shownName;
  const char* format; // the sibling first, this tool second
};

constexpr Sibling kSiblings[] = {
    {"VistoriaLX-PD7 Assistant", texts::startup::kAssistant, texts::startup::kQuitResident},
    {"VistoriaLX-PD7 CalibrationApp", texts::startup::kCalibrationTool, texts::startup::kQuitOther},
    {"VistoriaLX-PD7 CounterApp", texts::startup::kCounterTool, texts::startup::kQuitOther},
};

// Creates the mutex owned and keeps it for the rest of the process; true when
// another process (or handle) already holds the name. Any other failure to
// create it does not count as taken.
bool CreateMarkerMutex(const char* name) {
  platform::NamedMutex mutex = platform::NamedMutex::Create(name);
  const bool taken = platform::GetLastError() == platform::ERROR_ALREADY_EXISTS;
  mutex.Leak();
  return taken;
}

} // namespace

bool IsSwitch(const char* argument, const char* name) noexcept {
  auto fold = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  };
  for (;; ++argument, ++name) {
    const unsigned char a = static_cast<unsigned char>(*argument);
    const unsigned char n = static_cast<unsigned char>(*name);
    if (fold(a) != fold(n)) {
      return false;
    }
    if (a == 0) {
      return true;
    }
  }
}

std::optional<std::string> DeviceSwitch(int argc, const char* const* argv) {
  constexpr char kSwitch[] = "/Device:";
  constexpr std::size_t kLength = sizeof kSwitch - 1;
  std::optional<std::string> value;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    const std::string_view text = argv[i] != nullptr ? argv[i] : "";
    if (text.size() > kLength && IsSwitch(std::string(text.substr(0, kLength)).c_str(), kSwitch)) {
      value = std::string(text.substr(kLength));
    }
  }
  return value;
}

CDownloaderApp::CDownloaderApp() {
  SetIconResources(IconResourceBytes);
}

CDownloaderApp::~CDownloaderApp() = default;

int CDownloaderApp::ExitInstance() {
  return m_bSettingRefused || m_startupEnd == tq::Outcome::RuntimeFolder ? 2 : CWinApp::ExitInstance();
}

int CDownloaderApp::ParseSwitches() {
  int matches = 0;
  for (int i = 1; i < m_argc && m_argv != nullptr; ++i) {
    const char* argument = m_argv[i];
    if (argument == nullptr) {
      continue;
    }
    if (IsSwitch(argument, "/Sum")) {
      m_bSum = true;
      ++matches;
    } else if (IsSwitch(argument, "/ErrLog")) {
      m_bErrLog = true;
      ++matches;
    }
  }
  return matches;
}

BOOL CDownloaderApp::InitInstance() {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();

  ParseSwitches();
  if (!m_bDeviceChosen) {
    m_deviceAsked = DeviceSwitch(m_argc, m_argv);
  }
  m_hLogModule = m_bErrLog ? m_hInstance : platform::kNoModule;
  const char* program = m_argc > 0 && m_argv != nullptr ? m_argv[0] : nullptr;
  // Without its runtime folder the tool can hold none of the mutexes that keep
  // a second copy and the sibling programs off the scanner: nothing goes on.
  if (const std::optional<std::string> problem = ReportUnusableRuntimeDir(program, m_hLogModule, stderr)) {
    m_startupEnd = tq::Outcome::RuntimeFolder;
    m_startupMessage = *problem;
    MessageBoxA(nullptr, texts::Fill(texts::startup::kRuntimeFolder, {*problem}).c_str(), texts::kToolCaption,
                MB_ICONERROR);
    return FALSE;
  }
  ReportUnwritableErrorLog(program, m_hLogModule, true, stderr);

  // A second copy ends without a word, but brings the running copy's window
  // to the front, where the user looks for what they started.
  if (CreateMarkerMutex(kOwnMutex)) {
    platform::Knock(kOwnMutex);
    return FALSE;
  }
  UiBackend* const backend = CurrentBackend();
  const platform::KnockListener knocks(kOwnMutex, [backend] {
    if (backend != nullptr) {
      backend->BringToFront();
    }
  });

  {
    CLicenseDlg license;
    if (license.DoModal() != IDOK) {
      return FALSE;
    }
  }

  for (const Sibling& sibling : kSiblings) {
    if (CreateMarkerMutex(sibling.mutexName)) {
      char text[256];
      std::snprintf(text, sizeof text, sibling.format, sibling.shownName, texts::kToolCaption);
      MessageBoxA(nullptr, text, texts::kToolCaption, MB_ICONINFORMATION);
      return FALSE;
    }
  }

  // Settings only now: a second copy, a sibling program or declined terms end
  // start-up whatever the settings say.
  if (m_prepare) {
    if (!m_prepare()) {
      return FALSE;
    }
  } else if (!m_bVendorIdSet) {
    std::string error;
    std::optional<std::string> asked;
    std::optional<VendorSetting> applied;
    if (VendorIdAsked(std::nullopt, m_argc, m_argv, &asked, &error)) {
      applied = ApplyVendorSetting(asked, &error);
    }
    if (applied && m_recording != nullptr) {
      m_recording->VendorFrom(*applied);
    }
    m_vendor = applied;
    if (!applied) {
      // Never another vendor id in its place: the user's setting is wrong.
      ErrLog_Printf(m_hLogModule, "InitInstance - vendor id refused: %s", error.c_str());
      MessageBoxA(nullptr, error.c_str(), texts::kToolCaption, MB_ICONERROR);
      m_bSettingRefused = true;
      m_startupEnd = tq::Outcome::BadSetting;
      m_startupMessage = error;
      return FALSE;
    }
  }

  TqCommIo_Initialize(m_hLogModule);
  TqDv_SetLogModule(m_hLogModule);

  auto dialog = std::make_unique<CDownloaderDlg>(*this);
  m_pMainWnd = dialog.get();
  // The dialog's window closed its connection as it went.
  dialog->DoModal();

  TqDv_SetLogModule(0);

  m_pMainWnd = nullptr;
  dialog.reset();
  return FALSE;
}
