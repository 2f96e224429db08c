#include "sim/serve.h"
#include "sim/simulator.h"
#include "sim/usb/scanner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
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

namespace {

// Tells what a scanner does on standard error; with several, each says its port.
std::function<void(const std::string&)> Teller(int port, bool several) {
  const std::string prefix = several ? "rv38-sim: port " + std::to_string(port) + ": " : "rv38-sim: ";
  return
      [prefix](const std::string& event) { std::fprintf(stderr, "%s%s\n", prefix.c_str(), event.c_str()); };
}

// The options of every scanner on the bus: the command line's, then one per
// --add-scanner file. False, with a message, for a file that cannot be used.
bool ScannersOnTheBus(const Options& options, std::vector<Options>* all, std::string* error) {
  all->push_back(options);
  for (const std::string& file : options.addScanners) {
    Options more;
    if (!LoadScenario(file, more, error)) {
      return false;
    }
    if (!more.addScanners.empty()) {
      *error = file + ": add-scanner only on the command line";
      return false;
    }
    all->push_back(std::move(more));
  }
  for (std::size_t i = 0; i < all->size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if ((*all)[i].usbPort == (*all)[j].usbPort) {
        *error = "two scanners at port " + std::to_string((*all)[i].usbPort) + " (give each its own port)";
        return false;
      }
    }
  }
  return true;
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
  std::string error;
  std::vector<Options> all;
  if (!ScannersOnTheBus(options, &all, &error)) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 2;
  }
  // Only sigwait sees these; every thread made from here on inherits the mask.
  sigset_t signals = StopSignals();
  sigaddset(&signals, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto bus = std::make_shared<usb::Bus>();
  std::vector<std::unique_ptr<usb::UsbScanner>> scanners;
  for (Options& o : all) {
    o.onEvent = Teller(o.usbPort, all.size() > 1);
    const bool now = o.plugInDelay.count() == 0;
    const auto tell = o.onEvent;
    scanners.push_back(std::make_unique<usb::UsbScanner>(bus, std::move(o)));
    if (!scanners.back()->Start(&error)) {
      std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
      return 1;
    }
    if (now) {
      tell("plugged in as /dev/" + scanners.back()->gadget().nodeName());
    }
  }
  TellReadyFd(options.readyFd);
  const int status = usb::RunProgram(program, bus->rootDir(), &error);
  // The scanners' timers end before the scanners do.
  bus->Stop();
  if (status < 0) {
    std::fprintf(stderr, "rv38-sim: %s\n", error.c_str());
    return 127;
  }
  return status;
}

std::optional<std::string> UnavailableOption(const Options& options, bool usb) {
  if (const auto key = UsbOnlyOptionInUse(options); key && !usb) {
    return "--" + *key + " needs --usb";
  }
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
