#include "sim/usb/scanner.h"

#include "sim/command_log.h"
#include "sim/device.h"
#include "sim/recording.h"
#include "sim/usb/descriptors.h"

#include <mutex>

namespace sim::usb {

namespace {

// The host may never read the last answer (a stuck tool); the scanner goes
// all the same, a little later.
constexpr std::chrono::milliseconds kLeaveAtTheLatest{2000};
// A scanner that drops off after an answer goes when the next command comes,
// as the socket form's connection does, or after this long without one.
constexpr std::chrono::milliseconds kDropWithoutCommand{1000};

std::uint16_t VendorId(const std::string& text) {
  return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

GadgetConfig ConfigOf(const Options& o) {
  GadgetConfig c;
  c.vendorId = VendorId(o.vendorId);
  c.productId = 0x3005;
  c.interfaceClass = 6;
  c.maxPacket = o.usbMaxPacket;
  c.port = o.usbPort;
  c.interfaceClaimed = o.claimed;
  c.noAccess = o.noAccess;
  if (o.replay && !o.replay->descriptors.empty()) {
    AdoptDescriptors(o.replay->descriptors, c);
  }
  return c;
}

// One scanner's own behaviour: its options, its device core, its log.
struct Core {
  explicit Core(Options o) : options(std::move(o)), device(options) {}
  Options options;
  Device device;
  CommandLog log;
};

} // namespace

struct UsbScanner::Impl {
  Impl(std::shared_ptr<Bus> b, Options o)
      : bus(std::move(b)), first(std::move(o)), options(first.options), gadget(bus, ConfigOf(options)) {}

  std::shared_ptr<Bus> bus;
  Core first;
  const Options& options;
  // The scanner that comes back in this one's place (--swap-in).
  std::unique_ptr<Core> swapped;
  mutable std::mutex lock; // the device cores, the logs and what follows
  Core* active = &first;
  int restarts = 0;
  bool dropping = false; // the next command finds the scanner gone
  Gadget gadget;

  void Tell(const std::string& event) {
    if (options.onEvent && !event.empty()) {
      options.onEvent(event);
    }
  }

  // On the testbed's thread, in the order the host sent them.
  void Received(std::string_view command) {
    Reply reply;
    {
      std::lock_guard g(lock);
      if (dropping) {
        // It went before it could take this one; the host's next transfer fails.
        gadget.RunLater(std::chrono::milliseconds(0), [this] { Drop(); });
        return;
      }
      reply = active->device.Handle(command);
      active->log.Write(active->device.Commands().size(), command);
      if (!reply.problem.empty()) {
        active->log.Note(reply.problem);
      }
    }
    Tell(reply.event);
    Tell(reply.problem);
    if (reply.stall) {
      gadget.Stall();
      Tell("IN endpoint stalled");
      return;
    }
    const std::size_t now =
        reply.delay.count() > 0 ? std::min(reply.delayBefore, reply.packets.size()) : reply.packets.size();
    for (std::size_t i = 0; i < now; ++i) {
      gadget.Send(reply.packets[i]);
    }
    if (now == reply.packets.size()) {
      AfterAnswer(reply);
      return;
    }
    gadget.RunLater(reply.delay, [this, reply, now] {
      for (std::size_t i = now; i < reply.packets.size(); ++i) {
        gadget.Send(reply.packets[i]);
      }
      AfterAnswer(reply);
    });
  }

  void AfterAnswer(const Reply& reply) {
    if (reply.restart) {
      const auto back = ComeBackAfter(reply, options);
      gadget.WhenTaken([this, back] { Leave(true, back); }, kLeaveAtTheLatest);
    } else if (reply.close) {
      {
        std::lock_guard g(lock);
        dropping = true;
      }
      gadget.WhenTaken([this] { gadget.RunLater(kDropWithoutCommand, [this] { Drop(); }); },
                       kLeaveAtTheLatest);
    }
  }

  // On the testbed's thread: the host that talked to the scanner went away
  // (killed mid-download, say); the next one finds it as after a new
  // connection of the socket form.
  void HostGone() {
    std::lock_guard g(lock);
    active->device.ConnectionClosed();
  }

  // On the gadget's thread: the dropped connection's unplug, once.
  void Drop() {
    {
      std::lock_guard g(lock);
      if (!dropping) {
        return;
      }
      dropping = false;
    }
    Leave(false, ComeBackAfter(Reply{}, options));
  }

  // On the gadget's thread; it comes back after `back`, or not by itself.
  void Leave(bool restart, std::optional<std::chrono::milliseconds> back) {
    gadget.Unplug();
    bool swap = false;
    {
      std::lock_guard g(lock);
      active->device.ConnectionClosed();
      if (restart && ++restarts == options.swapAtRestart && swapped) {
        active = swapped.get();
        swap = true;
      }
    }
    // The scanner that comes back (or not) is the other one from here on.
    std::string why = restart ? "restarting" : "dropped off the bus";
    if (swap) {
      why += " (another scanner, " + swapped->options.model + " serial " + swapped->options.serial +
             ", takes its place at the port)";
    }
    if (!back) {
      Tell(why + ", unplugged, not coming back by itself");
      return;
    }
    Tell(why + ", unplugged, back in " + std::to_string(back->count()) + " ms");
    gadget.RunLater(*back, [this] { ComeBack("back as"); });
  }

  bool ComeBack(const char* how) {
    std::string error;
    if (!gadget.Plug(&error)) {
      Tell("cannot come back: " + error);
      return false;
    }
    Tell(std::string(how) + " /dev/" + gadget.nodeName());
    return true;
  }
};

UsbScanner::UsbScanner(Options options) : UsbScanner(std::make_shared<Bus>(), std::move(options)) {}

UsbScanner::UsbScanner(std::shared_ptr<Bus> bus, Options options)
    : impl_(std::make_unique<Impl>(std::move(bus), std::move(options))) {}

UsbScanner::~UsbScanner() {
  // No timer of ours may run while we go.
  impl_->bus->Stop();
  impl_->gadget.OnMessage(nullptr);
  impl_->gadget.OnHostGone(nullptr);
  impl_->gadget.Unplug();
}

bool UsbScanner::Start(std::string* error) {
  Impl& s = *impl_;
  if (!s.gadget.ok(error)) {
    return false;
  }
  if (!s.first.log.Open(s.options.logPath, error)) {
    return false;
  }
  if (!s.options.swapIn.empty()) {
    Options other;
    if (!LoadScenario(s.options.swapIn, other, error)) {
      return false;
    }
    s.swapped = std::make_unique<Core>(std::move(other));
    if (!s.swapped->log.Open(s.swapped->options.logPath, error)) {
      return false;
    }
  }
  s.gadget.OnMessage([&s](std::string_view m) { s.Received(m); });
  s.gadget.OnHostGone([&s] { s.HostGone(); });
  if (s.options.plugInDelay.count() > 0) {
    s.Tell("to be plugged in after " + std::to_string(s.options.plugInDelay.count()) + " ms");
    s.gadget.RunLater(s.options.plugInDelay, [&s] { s.ComeBack("plugged in as"); });
    return true;
  }
  return s.gadget.Plug(error);
}

bool UsbScanner::ComeBackNow() {
  return !impl_->gadget.plugged() && impl_->ComeBack("back as");
}

Gadget& UsbScanner::gadget() {
  return impl_->gadget;
}

DeviceState UsbScanner::State() const {
  std::lock_guard g(impl_->lock);
  return impl_->active->device.State();
}

} // namespace sim::usb
