#include "platform/signal_hold.h"
#include "platform/signal_hold_system.h"
#include "platform/signal_notice.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <windows.h>

namespace platform {

namespace {

// The C runtime has no SIGHUP; a closed console is one, under POSIX's number.
constexpr int kHangup = 1;

// The console's events as the signals they stand for: Ctrl-C is SIGINT,
// Ctrl-Break SIGBREAK, a closed console SIGHUP, logoff or shutdown SIGTERM.
int SignalOf(::DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
    return SIGINT;
  case CTRL_BREAK_EVENT:
    return SIGBREAK;
  case CTRL_CLOSE_EVENT:
    return kHangup;
  default:
    return SIGTERM;
  }
}

constexpr int kEnding[] = {SIGINT, SIGBREAK, kHangup, SIGTERM};

std::atomic<bool> g_active{false};
std::atomic<unsigned> g_heldMask{0};
std::atomic<HANDLE> g_wake{nullptr};
// Set when a held signal takes effect: a close that waits for it may go on.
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

// Taken by a hold while it begins and by a notice while the program ends:
// the two never overlap.
std::mutex& Gate() {
  static std::mutex gate;
  return gate;
}

// The living notice's callback, for its console handler.
std::atomic<const std::function<void(int)>*> g_notice{nullptr};

// Called by the system on a thread of its own: the ending is told there.
BOOL WINAPI OnNoticedEvent(::DWORD event) {
  const std::function<void(int)>* notice = g_notice.load();
  std::unique_lock<std::mutex> gate(Gate());
  if (notice == nullptr || g_active.load()) {
    return FALSE; // a hold's own handler has had it first
  }
  const int signal = SignalOf(event);
  if (*notice) {
    (*notice)(signal);
  }
  EndBySignal(signal);
}

} // namespace

SignalKind KindOf(int signal) noexcept {
  switch (signal) {
  case SIGINT:
    return SignalKind::Interrupt;
  case SIGBREAK:
    return SignalKind::Break;
  case kHangup:
    return SignalKind::Hangup;
  case SIGTERM:
    return SignalKind::Terminate;
  default:
    return SignalKind::Other;
  }
}

std::string SignalName(int signal) {
  switch (signal) {
  case SIGINT:
    return "SIGINT";
  case SIGBREAK:
    return "SIGBREAK";
  case kHangup:
    return "SIGHUP";
  case SIGTERM:
    return "SIGTERM";
  default:
    return "signal";
  }
}

std::uint32_t ExitStatusOfSignal(int) noexcept {
  return static_cast<std::uint32_t>(STATUS_CONTROL_C_EXIT);
}

void EndAsAsked(const std::vector<int>&) noexcept {
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

struct SignalHold::State {
  HANDLE wake = nullptr;
  HANDLE ended = nullptr;
  std::atomic<bool> stop{false};
  std::thread teller;
};

SignalHold::SignalHold(std::function<void(int signal)> onHeld) {
  const std::lock_guard<std::mutex> gate(Gate());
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
  End(); // what it hands back acts at once
}

HeldSignal SignalHold::End() noexcept {
  if (!state_) {
    return {};
  }
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_wake = nullptr;
  if (state_->teller.joinable()) {
    state_->stop = true;
    ::SetEvent(state_->wake);
    state_->teller.join();
  }
  if (state_->wake != nullptr) {
    ::CloseHandle(state_->wake);
  }
  const unsigned held = g_heldMask.exchange(0);
  int first = 0;
  for (const int signal : kEnding) {
    if (first == 0 && (held & (1u << signal)) != 0) {
      first = signal;
    }
  }
  const HANDLE ended = state_->ended;
  state_.reset();
  g_active = false;
  if (first == 0) {
    // Nothing held: no handler waits on the event, nor will.
    g_ended = nullptr;
    if (ended != nullptr) {
      ::CloseHandle(ended);
    }
    return {};
  }
  // A close still waiting keeps the event until the signal takes effect; the
  // process ends either way.
  return HeldSignal({first}, [ended] {
    if (ended != nullptr) {
      ::SetEvent(ended);
    }
  });
}

struct SignalNotice::State {
  std::function<void(int)> onSignal;
};

SignalNotice::SignalNotice(std::function<void(int signal)> onSignal)
    : state_(std::make_unique<State>(State{std::move(onSignal)})) {
  g_notice = &state_->onSignal;
  ::SetConsoleCtrlHandler(OnNoticedEvent, TRUE);
}

SignalNotice::~SignalNotice() {
  ::SetConsoleCtrlHandler(OnNoticedEvent, FALSE);
  const std::lock_guard<std::mutex> gate(Gate());
  g_notice = nullptr;
}

// The console's handler tells on its own thread at once: nothing lags.
int SignalNotice::pending() const noexcept {
  return 0;
}

void EndBySignal(int signal) noexcept {
  ::ExitProcess(static_cast<UINT>(ExitStatusOfSignal(signal)));
}

} // namespace platform
