#pragma once

#include "sim/options.h"
#include "sim/simulator.h"
#include "sim/usb/gadget.h"

#include <memory>
#include <string>

// The simulated scanner's protocol on an emulated USB bus: the same device
// core as the socket form, answering through the bulk endpoints. A restart
// and a dropped connection are unplugs: the node goes once the host has
// taken the last answer and comes back after the restart time with the next
// device number on the same bus and port (never, with --never-come-back).
namespace sim::usb {

class UsbScanner {
public:
  // On a bus of its own.
  explicit UsbScanner(Options options);
  // On a shared bus, at the options' port.
  UsbScanner(std::shared_ptr<Bus> bus, Options options);
  ~UsbScanner();
  UsbScanner(const UsbScanner&) = delete;
  UsbScanner& operator=(const UsbScanner&) = delete;

  // Opens the command logs (its own and the swapped-in scanner's) and plugs
  // the scanner in, or has it plugged in after Options::plugInDelay. False
  // with a message.
  bool Start(std::string* error);
  // While it is away: plugs it in now.
  bool ComeBackNow();

  Gadget& gadget();
  DeviceState State() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the program with umockdev's preload library and the testbed's folder
// in its environment, forwarding SIGINT and SIGTERM to it; returns its exit
// status (128 + the signal when a signal ended it), or -1 with a message when
// it could not be started. SIGINT, SIGTERM and SIGCHLD must be blocked in
// every thread of the caller.
int RunProgram(const std::vector<std::string>& program, const std::string& testbedDir, std::string* error);

} // namespace sim::usb
