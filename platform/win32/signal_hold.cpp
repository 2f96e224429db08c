#include "platform/signal_hold.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <windows.h>

namespace platform {

namespace {

// The console's events as the signals they stand for: Ctrl-C is SIGINT,
// Ctrl-Break SIGBREAK, a closed console, logoff or shutdown SIGTERM.
int SignalOf(::DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
    return SIGINT;
  case CTRL_BREAK_EVENT:
    return SIGBREAK;
  default:
    return SIGTERM;
  }
}

std::atomic<bool> g_active{false};
std::atomic<unsigned> g_heldMask{0};
std::atomic<HANDLE> g_wake{nullptr};
// Set when the hold ends: a close that waits for it may go on.
std::atomic<HANDLE> g_ended{nullptr};

BOOL WINAPI OnConsoleEvent(::DWORD event) {
  const int signal = SignalOf(event);
  g_heldMask.fetch_or(1u << signal);
  if (const HANDLE wake = g_wake.load()) {
    ::SetEvent(wake);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    return TRUE;
  }
  // The system ends the process once this returns, or a few seconds after a
  // close: the work gets what time there is, then the default handler runs.
  if (const HANDLE ended = g_ended.load()) {
    ::WaitForSingleObject(ended, INFINITE);
  }
  return FALSE;
}

} // namespace

struct SignalHold::State {
  HANDLE wake = nullptr;
  HANDLE ended = nullptr;
  std::atomic<bool> stop{false};
  std::thread teller;
};

SignalHold::SignalHold(std::function<void(int signal)> onHeld) {
  if (g_active.exchange(true)) {
    return;
  }
  auto state = std::make_unique<State>();
  state->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  state->ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_heldMask = 0;
  g_wake = state->wake;
  g_ended = state->ended;
  if (state->wake != nullptr) {
    state->teller = std::thread([s = state.get(), onHeld = std::move(onHeld)] {
      bool told = false;
      for (;;) {
        ::WaitForSingleObject(s->wake, INFINITE);
        if (s->stop.load()) {
          return;
        }
        const unsigned held = g_heldMask.load();
        for (int signal = 0; !told && signal < 32; ++signal) {
          if ((held & (1u << signal)) != 0) {
            if (onHeld) {
              onHeld(signal);
            }
            told = true;
          }
        }
      }
    });
  }
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  state_ = std::move(state);
}

SignalHold::~SignalHold() {
  if (!state_) {
    return;
  }
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_wake = nullptr;
  if (state_->teller.joinable()) {
    state_->stop = true;
    ::SetEvent(state_->wake);
    state_->teller.join();
  }
  // A close waiting for the hold goes on, and the process ends with it.
  if (state_->ended != nullptr) {
    ::SetEvent(state_->ended);
  }
  g_ended = nullptr;
  const unsigned held = g_heldMask.exchange(0);
  // Without a held close no handler waits on the event, nor will.
  if (state_->ended != nullptr && (held & (1u << SIGTERM)) == 0) {
    ::CloseHandle(state_->ended);
  }
  if (state_->wake != nullptr) {
    ::CloseHandle(state_->wake);
  }
  state_.reset();
  g_active = false;
  for (const int signal : {SIGINT, SIGBREAK, SIGTERM}) {
    if ((held & (1u << signal)) != 0) {
      std::raise(signal);
    }
  }
}

const char* SignalName(int signal) noexcept {
  switch (signal) {
  case SIGINT:
    return "SIGINT";
  case SIGBREAK:
    return "SIGBREAK";
  case SIGTERM:
    return "SIGTERM";
  default:
    return "signal";
  }
}

} // namespace platform
