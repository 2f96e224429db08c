#include "sim/serve.h"
#include "sim/simulator.h"
#include "sim/usb/scanner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace sim {

namespace {

// The descriptor for the ready line must be open; no program started later
// inherits it.
bool ReadyFdUsable(int fd) {
  return fd < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// One line, then the descriptor closes: a reader sees the line, or the end
// without one when the start failed. A reader that has gone away must not end
// us with SIGPIPE.
void TellReadyFd(int fd) {
  if (fd < 0) {
    return;
  }
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  constexpr char kLine[] = "ready\n";
  if (::write(fd, kLine, sizeof kLine - 1) < 0 && errno == EPIPE) {
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(fd);
}

// What stops the simulator.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

} // namespace

const char* AddressHelp() {
  return "Usage: rv38-sim [OPTION]...\n"
         "   or: rv38-sim --usb [OPTION]... -- PROGRAM [ARGUMENT]...\n"
         "Presents one simulated RV-38T/LM as the user-space device\n"
         "  <runtime folder>/devices/usb#vid_<VID>&pid_3005#sim\n"
         "(runtime folder: $TQ_RUNTIME_DIR, else $XDG_RUNTIME_DIR/tq, else /tmp/tq-<uid>)\n"
         "(a SOCK_SEQPACKET socket, one packet per transfer, one connection at a time) until\n";
}

int RunOnUsb(Options options, const std::vector<std::string>& program) {
  options.onEvent = [](const std::string& event) { std::fprintf(stderr, "rv38-sim: %s\n", event.c_str()); };
  // Only sigwait sees these; every thread made from here on inherits the mask.
  sigset_t signals = StopSignals();
  sigaddset(&signals, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  usb::UsbScanner scanner(options);
  std::string error;
  if (!scanner.Start(&error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "rv38-sim: plugged in as /dev/%s\n", scanner.gadget().nodeName().c_str());
  TellReadyFd(options.readyFd);
  const int status = usb::RunProgram(program, scanner.gadget().rootDir(), &error);
  if (status < 0) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 127;
  }
  return status;
}

std::optional<std::string> UnavailableOption(const Options& options, bool) {
  if (!ReadyFdUsable(options.readyFd)) {
    return "--ready-fd: descriptor " + std::to_string(options.readyFd) + " is not open";
  }
  return std::nullopt;
}

bool WatchForStop(std::string*) {
  // The serving thread inherits the blocked signals; only sigwait sees them.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return true;
}

void TellReady(const Options& options) {
  TellReadyFd(options.readyFd);
}

std::string WaitForStop() {
  const sigset_t signals = StopSignals();
  int received = 0;
  sigwait(&signals, &received);
  return received == SIGINT ? "SIGINT" : "SIGTERM";
}

} // namespace sim
