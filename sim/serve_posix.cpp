#include "platform/runtime_dir.h"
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
void TellReady(int fd) {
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

} // namespace

int RunOnUsb(Options options, const std::vector<std::string>& program) {
  options.onEvent = [](const std::string& event) { std::fprintf(stderr, "rv38-sim: %s\n", event.c_str()); };
  // Only sigwait sees these; every thread made from here on inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  usb::UsbScanner scanner(options);
  std::string error;
  if (!scanner.Start(&error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "rv38-sim: plugged in as /dev/%s\n", scanner.gadget().nodeName().c_str());
  TellReady(options.readyFd);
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

int ServeUntilStopped(Options options) {
  options.onEvent = [](const std::string& event) {
    std::printf("rv38-sim: %s\n", event.c_str());
    std::fflush(stdout);
  };

  // The serving thread inherits the blocked signals; only sigwait sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  if (const auto problem = platform::RuntimeDirProblem({options.dummy ? "pipe" : "devices"})) {
    std::fprintf(stderr, "rv38-sim: %s\n", problem->c_str());
    return 1;
  }
  Simulator scanner(options);
  std::string error;
  if (!scanner.Start(&error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("rv38-sim: serving %s\n", scanner.SocketPath().c_str());
  std::fflush(stdout);
  TellReady(options.readyFd);
  int received = 0;
  sigwait(&signals, &received);
  scanner.Stop();
  std::printf("rv38-sim: stopped (%s)\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}

} // namespace sim
