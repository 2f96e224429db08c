#include "platform/signal_hold.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kHeld[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Raised again when the hold ends, in this order.
constexpr int kRaisedAfter[] = {SIGINT, SIGHUP, SIGTERM};

// What the handler may touch: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);
std::atomic<bool> g_active{false};
std::atomic<int> g_wakeFd{-1};
std::atomic<unsigned> g_heldMask{0};

void OnHeldSignal(int signal) {
  const int savedErrno = errno;
  g_heldMask.fetch_or(1u << signal);
  const int fd = g_wakeFd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

} // namespace

struct SignalHold::State {
  int readFd = -1;
  int writeFd = -1;
  struct sigaction before[std::size(kHeld)] = {};
  struct sigaction pipeBefore = {};
  std::thread teller;
};

SignalHold::SignalHold(std::function<void(int signal)> onHeld) {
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
  g_heldMask = 0;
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
  hold.sa_handler = OnHeldSignal;
  ::sigemptyset(&hold.sa_mask);
  hold.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kHeld); ++i) {
    ::sigaction(kHeld[i], &hold, &state->before[i]);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &state->pipeBefore);
  state_ = std::move(state);
}

SignalHold::~SignalHold() {
  if (!state_) {
    return;
  }
  for (std::size_t i = 0; i < std::size(kHeld); ++i) {
    ::sigaction(kHeld[i], &state_->before[i], nullptr);
  }
  ::sigaction(SIGPIPE, &state_->pipeBefore, nullptr);
  g_wakeFd = -1;
  if (state_->writeFd >= 0) {
    ::close(state_->writeFd); // ends the teller
  }
  if (state_->teller.joinable()) {
    state_->teller.join();
  }
  if (state_->readFd >= 0) {
    ::close(state_->readFd);
  }
  const unsigned held = g_heldMask.exchange(0);
  state_.reset();
  g_active = false;
  for (const int signal : kRaisedAfter) {
    if ((held & (1u << signal)) != 0) {
      ::raise(signal);
    }
  }
}

const char* SignalName(int signal) noexcept {
  switch (signal) {
  case SIGINT:
    return "SIGINT";
  case SIGTERM:
    return "SIGTERM";
  case SIGHUP:
    return "SIGHUP";
  case SIGQUIT:
    return "SIGQUIT";
  case SIGPIPE:
    return "SIGPIPE";
  default:
    return "signal";
  }
}

} // namespace platform
