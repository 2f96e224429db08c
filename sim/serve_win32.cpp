/*
 * Turns console control events into one request to stop, and turns down the options that need
 * Linux. WatchForStop creates the event and registers the handler; the handler records what
 * happened and sets the event; WaitForStop sleeps on it and names the cause. WatchForStop has to
 * succeed before WaitForStop is called, because the handle is null until then.
 */
#include "sim/serve.h"

#include <atomic>
#include <cstdio>

#include <windows.h>

namespace sim {

namespace {

// Set by the console's control handler, which runs on a thread of its own.
HANDLE g_stopEvent = nullptr;
std::atomic<unsigned long> g_stopSignal{0};

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
  case CTRL_CLOSE_EVENT:
    // Stored before the event is set, so the thread that SetEvent releases finds the type already
    // written.
    g_stopSignal.store(type);
    SetEvent(g_stopEvent);
    return TRUE;
  default:
    // Log-off, shutdown and other types go on to the next handler in the process's list.
    return FALSE;
  }
}

const char* StopName(unsigned long type) {
  switch (type) {
  case CTRL_C_EVENT:
    return "Ctrl-C";
  case CTRL_BREAK_EVENT:
    return "Ctrl-Break";
  default:
    return "console closed";
  }
}

} // namespace

const char* AddressHelp() {
  return "Usage: rv38-sim [OPTION]...\n"
         "Presents one simulated RV-38T/LM as the message-mode named pipe\n"
         "  \\\\.\\pipe\\tq-<16 hex digits>\\devices\\usb#vid_<VID>&pid_3005#sim\n"
         "listed by the entry file <runtime folder>\\devices\\usb#vid_<VID>&pid_3005#sim\n"
         "(the runtime folder is %TQ_RUNTIME_DIR% when set; the hex digits come from it), one\n"
         "message per transfer, one connection at a time, until Ctrl-C, Ctrl-Break or otherwise\n";
}

std::optional<std::string> UnavailableOption(const Options& options, bool usb) {
  if (usb) {
    return "--usb needs Linux: there is no emulated USB bus here";
  }
  if (const auto key = UsbOnlyOptionInUse(options)) {
    return "--" + *key + " needs --usb, which needs Linux";
  }
  // A negative descriptor means the option was not given.
  if (options.readyFd >= 0) {
    return "--ready-fd is not available on Windows: wait for the line \"rv38-sim: serving ...\" instead";
  }
  return std::nullopt;
}

int RunOnUsb(Options, const std::vector<std::string>&) {
  std::fprintf(stderr, "rv38-sim: --usb needs Linux\n");
  return 2;
}

bool WatchForStop(std::string* error) {
  // Manual reset and initially unset: once set it stays set, so a Ctrl-C that arrives before
  // WaitForStop still ends that wait at once.
  g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_stopEvent == nullptr || !SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
    *error = "cannot watch for Ctrl-C (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  return true;
}

// Scripts wait for the "serving" line instead.
void TellReady(const Options&) {}

std::string WaitForStop() {
  WaitForSingleObject(g_stopEvent, INFINITE);
  return StopName(g_stopSignal.load());
}

} // namespace sim
