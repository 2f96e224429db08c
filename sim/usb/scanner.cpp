#include "sim/usb/scanner.h"

#include "sim/command_log.h"
#include "sim/device.h"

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

} // namespace

struct UsbScanner::Impl {
  explicit Impl(Options o)
      : options(std::move(o)), device(options),
        gadget(GadgetConfig{VendorId(options.vendorId), 0x3005, 6, 64}) {}

  Options options;
  mutable std::mutex lock; // the device core and the log
  Device device;
  CommandLog log;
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
      reply = device.Handle(command);
      log.Write(device.Commands().size(), command);
    }
    Tell(reply.event);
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
      gadget.WhenTaken([this] { Leave(true); }, kLeaveAtTheLatest);
    } else if (reply.close) {
      {
        std::lock_guard g(lock);
        dropping = true;
      }
      gadget.WhenTaken([this] { gadget.RunLater(kDropWithoutCommand, [this] { Drop(); }); },
                       kLeaveAtTheLatest);
    }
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
    Leave(false);
  }

  // On the gadget's thread.
  void Leave(bool restart) {
    gadget.Unplug();
    {
      std::lock_guard g(lock);
      device.ConnectionClosed();
    }
    const char* why = restart ? "restarting" : "dropped off the bus";
    if (options.restart != RestartPolicy::kAfterDelay) {
      Tell(std::string(why) + ", unplugged, not coming back by itself");
      return;
    }
    Tell(std::string(why) + ", unplugged, back in " + std::to_string(options.restartDelay.count()) + " ms");
    gadget.RunLater(options.restartDelay, [this] { ComeBack(); });
  }

  bool ComeBack() {
    std::string error;
    if (!gadget.Plug(&error)) {
      Tell("cannot come back: " + error);
      return false;
    }
    Tell("back as /dev/" + gadget.nodeName());
    return true;
  }
};

UsbScanner::UsbScanner(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

UsbScanner::~UsbScanner() {
  impl_->gadget.OnMessage(nullptr);
  impl_->gadget.Unplug();
}

bool UsbScanner::Start(std::string* error) {
  Impl& s = *impl_;
  if (!s.gadget.ok(error)) {
    return false;
  }
  if (!s.log.Open(s.options.logPath, error)) {
    return false;
  }
  s.gadget.OnMessage([&s](std::string_view m) { s.Received(m); });
  return s.gadget.Plug(error);
}

bool UsbScanner::ComeBackNow() {
  return !impl_->gadget.plugged() && impl_->ComeBack();
}

Gadget& UsbScanner::gadget() {
  return impl_->gadget;
}

DeviceState UsbScanner::State() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.State();
}

} // namespace sim::usb
