#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Emulated USB devices with a bulk OUT and a bulk IN endpoint, presented
// through umockdev: a testbed (sysfs, udev and the usbfs nodes) and handlers
// that answer the usbfs requests of a program running with umockdev's
// preload library. libusb in that program sees ordinary devices.
//
//   sim::usb::Gadget gadget({.vendorId = 0x1234, .productId = 0x3005});
//   gadget.OnMessage([&](std::string_view m) { gadget.Send("answer"); });
//   gadget.Plug();
//   ... a program with the testbed's folder as $UMOCKDEV_DIR talks to it ...
//
// A device sits on bus 1, at a port of the root hub (2 unless told). Several
// gadgets may share one bus, each at its own port. Each plug gives a device
// the bus's next device number, as enumeration does; unplugging removes its
// node and fails the transfers in flight with "no device".
//
// Requests are answered on the testbed's thread and never block it: a reap
// with nothing to give answers "nothing yet" after a millisecond (the node is
// a plain file, so the library polls it). Timers and plugging run on the
// bus's own thread.
namespace sim::usb {

struct GadgetConfig {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0x3005;
  std::uint8_t interfaceClass = 6; // still image
  std::uint16_t maxPacket = 64;    // both endpoints: 64 full speed, 512 high speed
  int port = 2;                    // of the root hub, 1 to 15
  // Another program holds the interface: every claim fails as busy; sysfs
  // shows usbfs bound to it, and this process keeps the node open.
  bool interfaceClaimed = false;
  // The node grants nobody access (mode 0), as one without the udev rule
  // does to an ordinary user; the superuser is not bound by it.
  bool noAccess = false;
  // The device and configuration descriptors to serve (a recording's);
  // empty: made from the fields above.
  std::vector<std::uint8_t> descriptors;
};

// One emulated bus: the testbed, its root hub and the thread that runs the
// gadgets' timers.
class Bus {
public:
  Bus();
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // False with a message when the testbed could not be made.
  bool ok(std::string* error = nullptr) const;
  // The testbed's folder ($UMOCKDEV_DIR for the program).
  std::string rootDir() const;
  // Ends the timers of every gadget on the bus; nothing of theirs runs after
  // this returns. Idempotent.
  void Stop();

  struct State;
  State& state() { return *state_; }

private:
  std::unique_ptr<State> state_;
};

// What a test may want to know about the host's requests.
struct GadgetCounts {
  int submitted = 0;  // URBs
  int discarded = 0;  // cancelled by the host (its time-outs)
  int clearHalts = 0; // clear-halt requests
  int resets = 0;     // device resets
  int opens = 0;      // clients that opened the node
  int connected = 0;  // clients with the node open now
  int hostsGone = 0;  // holders of the interface that went away
  int plugs = 0;      // times the device appeared
};

class Gadget {
public:
  // On a bus of its own.
  explicit Gadget(const GadgetConfig& config);
  // On a shared bus, at the config's port (which no other gadget of the bus
  // uses). Destroying a gadget stops the bus's timers (Bus::Stop).
  Gadget(std::shared_ptr<Bus> bus, const GadgetConfig& config);
  ~Gadget();
  Gadget(const Gadget&) = delete;
  Gadget& operator=(const Gadget&) = delete;

  // False with a message when the testbed could not be made.
  bool ok(std::string* error = nullptr) const;

  // The host's messages: one per OUT message (packets up to a short one),
  // called on the testbed's thread, in order. Set before the first plug.
  void OnMessage(std::function<void(std::string_view)> handler);

  // The host that held the interface went away (closed the node, or died
  // with it open) or reset the device: what was queued either way is gone,
  // and the device starts over as for a new host. Called on the testbed's
  // thread. Set before the first plug.
  void OnHostGone(std::function<void()> handler);

  // The device appears (again) with the next device number. False when it is
  // there already or the testbed refused it.
  bool Plug(std::string* error = nullptr);
  // The device disappears; what it had queued is lost.
  void Unplug();
  bool plugged() const;
  int deviceNumber() const;

  // Queues a message on the IN endpoint (from any thread).
  void Send(std::string_view message);
  // The IN endpoint halts once the host has taken what is queued before it.
  void Stall();
  // Runs fn on the gadget's thread once the host has taken everything queued
  // so far, or after `limit` at the latest.
  void WhenTaken(std::function<void()> fn, std::chrono::milliseconds limit);
  // Runs fn on the gadget's thread after the delay.
  void RunLater(std::chrono::milliseconds delay, std::function<void()> fn);

  GadgetCounts counts() const;
  // Real-time wait until the host has an IN transfer waiting for data (a read
  // that nothing queued has answered); false when none came within `limit`.
  bool AwaitHostReading(std::chrono::milliseconds limit) const;
  // IN packets not yet taken by the host.
  std::size_t pendingIn() const;

  // The testbed's folder ($UMOCKDEV_DIR for the program).
  std::string rootDir() const;
  // "bus/usb/001/00N" of the present device.
  std::string nodeName() const;
  const GadgetConfig& config() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

} // namespace sim::usb
