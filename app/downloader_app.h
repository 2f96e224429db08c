#pragma once

#include "app/vendor_setting.h"
#include "framework/cwinapp.h"
#include "platform/types.h"
#include "resources/outcome.h"

#include <functional>

class SessionRecording;
#include <optional>
#include <string>

// The tool's application object. Start-up refuses to run twice or beside a
// sibling program of the scanner family, asks for the terms of use, reads the
// switches, hands the log module to the lower layers and runs the main dialog.
class CDownloaderApp : public CWinApp {
public:
  CDownloaderApp();
  ~CDownloaderApp() override;

  // Always FALSE: the program ends once the main dialog has closed.
  BOOL InitInstance() override;
  // 2 when start-up refused a setting (a malformed vendor id) or the runtime
  // folder, else 0.
  int ExitInstance() override;

  // Sets m_bSum and m_bErrLog from the command line; returns the matches.
  int ParseSwitches();

  bool m_bSum = false;
  bool m_bErrLog = false;
  // The instance handle with /ErrLog, else -1 (no log lines).
  platform::HMODULE m_hLogModule = 0;
  // Whoever ran start-up has set the transport's vendor id already (the
  // console tool, from --vendor-id); else start-up resolves it, /VendorId:
  // first.
  bool m_bVendorIdSet = false;
  // The vendor id setting in effect, as resolved at start-up (for the
  // support bundle).
  std::optional<VendorSetting> m_vendor;
  bool m_bSettingRefused = false;
  // How start-up itself ended, when it ended before the main dialog for a
  // reason of its own (a setting refused, the runtime folder), and what it
  // said of it.
  std::optional<tq::Outcome> m_startupEnd;
  std::string m_startupMessage;
  // What the front end does once the second-copy, terms and sibling checks
  // have passed and before the main dialog: read its settings, choose the
  // scanner. False ends start-up. Without it start-up reads the vendor id
  // setting itself.
  std::function<bool()> m_prepare;
  // The scanner to open, when one was chosen (--device); empty: the first.
  std::string m_devicePath;
  // Whoever ran start-up has chosen the scanner already (the console tool);
  // else the dialog resolves /Device:, when given.
  bool m_bDeviceChosen = false;
  std::optional<std::string> m_deviceAsked;
  // The session's recording, told where the vendor id came from when
  // start-up resolves it; none: not recorded.
  SessionRecording* m_recording = nullptr;
};

// True when the argument is the switch, ignoring the letter case of ASCII
// letters. The switches are pure ASCII, so a multibyte argument never matches
// and comparing byte by byte is safe for Shift-JIS and UTF-8 trail bytes.
bool IsSwitch(const char* argument, const char* name) noexcept;

// The value of the last /Device:VALUE among the arguments (the switch's name
// in any letter case); nothing when none has a value.
std::optional<std::string> DeviceSwitch(int argc, const char* const* argv);
