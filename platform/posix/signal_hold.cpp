#include "platform/signal_hold.h"
#include "platform/signal_hold_system.h"
#include "platform/signal_notice.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Signals whose default action leaves the process running: ignored or
// continued.
constexpr int kNotEnding[] = {
    SIGCHLD, SIGCONT, SIGSTOP, SIGURG, SIGWINCH,
#ifdef SIGINFO
    SIGINFO,
#endif
};
// Job control: a stopped program leaves the scanner half-written until
// someone types fg, so these are held too and act once the hold ends.
constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// Faults of the program's own instructions: holding one would run the faulting
// instruction again and again.
constexpr int kFaults[] = {
    SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};
// Faults that another process can send by name (kill -SEGV, kill -ABRT): held
// when they come from outside, acting at once when they are the program's own.
constexpr int kFaultsFromOutside[] = {SIGSEGV, SIGBUS, SIGABRT};
// Raised again first when the hold ends, in this order; the rest by number.
constexpr int kRaisedFirst[] = {SIGINT, SIGHUP, SIGTERM};

template <std::size_t N> bool Among(int signal, const int (&list)[N]) {
  for (const int s : list) {
    if (s == signal) {
      return true;
    }
  }
  return false;
}

// Every signal the system defines whose default action ends the process and
// that comes from outside: all of them but the ones above, SIGPIPE (ignored
// instead) and SIGKILL. Numbers the system keeps for itself (glibc's first
// real-time signals) are refused by sigaction and so never held.
bool EndsTheProcessFromOutside(int signal) {
  return signal != SIGKILL && signal != SIGPIPE && !Among(signal, kNotEnding) && !Among(signal, kFaults) &&
         !Among(signal, kStops);
}

bool Held(int signal) {
  return EndsTheProcessFromOutside(signal) || Among(signal, kStops) || Among(signal, kFaultsFromOutside);
}

// Sent by another process with kill() or sigqueue(); not a fault of ours, not
// our own raise() or abort().
bool FromOutside(const siginfo_t* info) {
  return info != nullptr &&
         (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL) &&
         info->si_pid != ::getpid();
}

// What the handler may touch: lock-free atomics only.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<bool> g_active{false};
std::atomic<int> g_wakeFd{-1};
std::atomic<bool> g_held[NSIG];
// Handlers between reading g_wakeFd and their write: the pipe is closed only
// once none is, or a handler on another thread could write into whatever file
// took the descriptor's number next.
std::atomic<int> g_writing{0};
// The faults' actions from before the hold, for a fault of the program's own.
// Written before the handler is installed and only read while it is.
struct sigaction g_faultBefore[NSIG];

void OnHeldSignal(int signal, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  if (Among(signal, kFaultsFromOutside) && !FromOutside(info)) {
    // Ours: the earlier action takes it, at once. A trap runs its faulting
    // instruction again; a raise() or abort() is sent again.
    ::sigaction(signal, &g_faultBefore[signal], nullptr);
    if (info == nullptr || info->si_code <= 0) {
      ::raise(signal);
    }
    errno = savedErrno;
    return;
  }
  if ((signal == SIGTTIN || signal == SIGTTOU) && info != nullptr && info->si_code == SI_KERNEL) {
    // The terminal stops a background program that reads or writes it. Caught,
    // the call would be tried again and again; ignored, a write goes through
    // (a read fails). Told and handed back all the same.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, nullptr);
  }
  if (signal > 0 && signal < NSIG) {
    g_held[signal].store(true);
  }
  g_writing.fetch_add(1);
  const int fd = g_wakeFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  g_writing.fetch_sub(1);
  errno = savedErrno;
}

// Stops the handlers from telling: after this none writes to the pipe.
void StopTelling() noexcept {
  g_wakeFd = -1;
  while (g_writing.load() != 0) {
    std::this_thread::yield(); // a handler's single non-blocking write
  }
}

// A notice's pipe, as the hold's above.
std::atomic<int> g_noticeFd{-1};
std::atomic<int> g_noticeWriting{0};
// The first signal noticed and not yet handed over.
std::atomic<int> g_noticePending{0};

void OnNoticedSignal(int signal) {
  const int savedErrno = errno;
  int none = 0;
  g_noticePending.compare_exchange_strong(none, signal);
  g_noticeWriting.fetch_add(1);
  const int fd = g_noticeFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  g_noticeWriting.fetch_sub(1);
  errno = savedErrno;
}

// Taken by a hold while it begins and by a notice while the program ends:
// the two never overlap.
std::mutex& Gate() {
  static std::mutex gate;
  return gate;
}

// The held signals that end the program, in the order they are raised.
std::vector<int> TakeHeld() {
  std::vector<int> order;
  for (const int signal : kRaisedFirst) {
    if (g_held[signal].exchange(false)) {
      order.push_back(signal);
    }
  }
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!Among(signal, kStops) && g_held[signal].exchange(false) && signal != SIGQUIT) {
      order.push_back(signal);
    }
  }
  return order;
}

// Job control acts now that the work is done: the program stops here and goes
// on with telling its ending when it is continued.
void StopIfAsked() {
  for (const int signal : kStops) {
    if (g_held[signal].exchange(false)) {
      ::raise(signal);
    }
  }
}

} // namespace

SignalKind KindOf(int signal) noexcept {
  switch (signal) {
  case SIGINT:
    return SignalKind::Interrupt;
  case SIGQUIT:
    return SignalKind::Quit;
  case SIGHUP:
    return SignalKind::Hangup;
  case SIGTERM:
    return SignalKind::Terminate;
  case SIGTSTP:
  case SIGTTIN:
  case SIGTTOU:
    return SignalKind::Stop;
  default:
    return SignalKind::Other;
  }
}

std::string SignalName(int signal) {
  // The real-time ones as the shell's kill -l counts them: from both ends.
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
    const int fromMin = signal - SIGRTMIN;
    const int fromMax = SIGRTMAX - signal;
    if (fromMin == 0 || fromMax == 0) {
      return fromMin == 0 ? "SIGRTMIN" : "SIGRTMAX";
    }
    return fromMin <= fromMax ? "SIGRTMIN+" + std::to_string(fromMin) : "SIGRTMAX-" + std::to_string(fromMax);
  }
  // One number, two names: the one people use.
  if (signal == SIGIO) {
    return "SIGIO";
  }
  if (const char* name = ::sigabbrev_np(signal)) {
    return std::string("SIG") + name;
  }
  return "signal";
}

std::uint32_t ExitStatusOfSignal(int signal) noexcept {
  return 128u + static_cast<std::uint32_t>(signal);
}

void EndAsAsked(const std::vector<int>& signals) noexcept {
  for (const int signal : signals) {
    ::raise(signal);
  }
}

struct SignalHold::State {
  int readFd = -1;
  int writeFd = -1;
  struct Before {
    int signal;
    struct sigaction action;
  };
  std::vector<Before> before;
  struct sigaction pipeBefore = {};
  std::thread teller;
};

SignalHold::SignalHold(std::function<void(int signal)> onHeld) {
  const std::lock_guard<std::mutex> gate(Gate());
  if (g_active.exchange(true)) {
    return;
  }
  auto state = std::make_unique<State>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    fds[0] = fds[1] = -1; // signals are still held, just not told
  } else {
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  }
  state->readFd = fds[0];
  state->writeFd = fds[1];
  for (std::atomic<bool>& held : g_held) {
    held = false;
  }
  g_wakeFd = state->writeFd;
  if (state->readFd >= 0) {
    state->teller = std::thread([fd = state->readFd, onHeld = std::move(onHeld)] {
      bool told = false;
      for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n != 1) {
          return; // the hold has ended
        }
        if (!told && onHeld) {
          onHeld(byte);
        }
        told = true;
      }
    });
  }

  struct sigaction hold = {};
  hold.sa_sigaction = OnHeldSignal;
  ::sigemptyset(&hold.sa_mask);
  hold.sa_flags = SA_RESTART | SA_SIGINFO;
  for (int signal = 1; signal <= SIGRTMAX && signal < NSIG; ++signal) {
    struct sigaction now = {};
    if (!Held(signal) || ::sigaction(signal, nullptr, &now) != 0) {
      continue;
    }
    // Ignored by whoever started us (nohup): it stays ignored.
    if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) {
      continue;
    }
    if (Among(signal, kFaultsFromOutside)) {
      g_faultBefore[signal] = now;
    }
    if (::sigaction(signal, &hold, &now) == 0) {
      state->before.push_back({signal, now});
    }
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &state->pipeBefore);
  state_ = std::move(state);
}

SignalHold::~SignalHold() {
  End(); // what it hands back acts at once
}

HeldSignal SignalHold::End() noexcept {
  if (!state_) {
    return {};
  }
  for (const State::Before& b : state_->before) {
    ::sigaction(b.signal, &b.action, nullptr);
  }
  StopTelling();
  if (state_->writeFd >= 0) {
    ::close(state_->writeFd); // ends the teller
  }
  if (state_->teller.joinable()) {
    state_->teller.join();
  }
  if (state_->readFd >= 0) {
    ::close(state_->readFd);
  }
  StopIfAsked();
  std::vector<int> held = TakeHeld();
  const struct sigaction pipeBefore = state_->pipeBefore;
  state_.reset();
  g_active = false;
  if (held.empty()) {
    ::sigaction(SIGPIPE, &pipeBefore, nullptr);
    return {};
  }
  // SIGPIPE stays ignored until they act.
  return HeldSignal(std::move(held), [pipeBefore] { ::sigaction(SIGPIPE, &pipeBefore, nullptr); });
}

struct SignalNotice::State {
  int readFd = -1;
  int writeFd = -1;
  struct Before {
    int signal;
    struct sigaction action;
  };
  std::vector<Before> before;
  std::thread teller;
};

SignalNotice::SignalNotice(std::function<void(int signal)> onSignal) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return; // the signals act as usual
  }
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  auto state = std::make_unique<State>();
  state->readFd = fds[0];
  state->writeFd = fds[1];
  g_noticeFd = state->writeFd;
  state->teller = std::thread([fd = state->readFd, onSignal = std::move(onSignal)] {
    for (;;) {
      unsigned char byte = 0;
      const ssize_t n = ::read(fd, &byte, 1);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n != 1) {
        return; // the notice has ended
      }
      const int signal = byte;
      std::unique_lock<std::mutex> gate(Gate());
      if (g_active.load()) {
        // It came just before a hold began: the hold has it now.
        g_noticePending = 0;
        gate.unlock();
        ::raise(signal);
        continue;
      }
      if (onSignal) {
        onSignal(signal);
      }
      EndBySignal(signal);
    }
  });

  struct sigaction notice = {};
  notice.sa_handler = OnNoticedSignal;
  ::sigemptyset(&notice.sa_mask);
  notice.sa_flags = SA_RESTART;
  for (int signal = 1; signal <= SIGRTMAX && signal < NSIG; ++signal) {
    struct sigaction now = {};
    if (!EndsTheProcessFromOutside(signal) || ::sigaction(signal, nullptr, &now) != 0) {
      continue;
    }
    // Ignored by whoever started us (nohup): it stays ignored.
    if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) {
      continue;
    }
    if (::sigaction(signal, &notice, &now) == 0) {
      state->before.push_back({signal, now});
    }
  }
  state_ = std::move(state);
}

SignalNotice::~SignalNotice() {
  if (!state_) {
    return;
  }
  for (const State::Before& b : state_->before) {
    ::sigaction(b.signal, &b.action, nullptr);
  }
  g_noticeFd = -1;
  while (g_noticeWriting.load() != 0) {
    std::this_thread::yield();
  }
  ::close(state_->writeFd); // ends the teller
  state_->teller.join();
  ::close(state_->readFd);
}

int SignalNotice::pending() const noexcept {
  return state_ ? g_noticePending.load() : 0;
}

void EndBySignal(int signal) noexcept {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // A signal whose default leaves the program running.
  std::_Exit(static_cast<int>(ExitStatusOfSignal(signal) & 0xFF));
}

} // namespace platform
