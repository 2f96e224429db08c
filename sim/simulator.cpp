/*
 * Runs one simulated scanner on a serving thread of its own. Run waits for a client or for the
 * moment to come back, Serve reads the commands of one connection, and Answer passes each to the
 * Device and sends the reply's packets through the Link. One mutex guards the state shared with
 * callers, but waiting, sending and callbacks happen without it, so a slow answer does not hold up
 * a query or Stop. The condition variable announces answered commands and changes of presence.
 */
#include "sim/simulator.h"

#include "sim/command_log.h"
#include "sim/device.h"
#include "sim/link.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// How long a dropping scanner waits for the tool's next command.
constexpr std::chrono::milliseconds kDropWithoutCommand{1000};

// Milliseconds left for poll: -1 (no limit) without a deadline, 0 once it has passed. It rounds
// up: 0.4 ms left gives 1, where rounding down would give 0 and make the waiting loops spin until
// the deadline.
int PollTimeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

struct Simulator::Impl {
  // The device is built from the member options, not from the parameter just moved from, so
  // options must stay declared before device.
  explicit Impl(Options o) : options(std::move(o)), device(options), link(Link::Make()) {}

  // Everything below is guarded by lock, except the thread, and the link's
  // connection and wake-up, which belong to the serving thread (see Link).
  Options options;
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  Device device;
  std::string path;
  std::unique_ptr<Link> link;
  std::optional<Clock::time_point> comeBackAt;
  bool started = false;
  bool stopping = false;
  std::size_t handled = 0;
  int connections = 0;
  CommandLog log;
  std::thread thread;

  // Called without the lock: a callback that asks the Simulator for its state would otherwise
  // deadlock on the non-recursive mutex. An empty event is not told, so callers need not check.
  void Tell(const std::string& event) {
    if (options.onEvent && !event.empty()) {
      options.onEvent(event);
    }
  }

  void Warn(const std::string& problem) {
    Tell(problem);
    if (options.onProblem && !problem.empty()) {
      options.onProblem(problem);
    }
  }

  // Under lock.
  bool Appear(std::string* error) {
    if (!link->Appear(error)) {
      return false;
    }
    // Drops a return still pending, so a scanner brought back early by ComeBackNow is not brought
    // back a second time when the timer falls due.
    comeBackAt.reset();
    changed.notify_all();
    return true;
  }

  // Under lock.
  void Disappear() {
    link->Disappear();
    changed.notify_all();
  }

  bool IsStopping() {
    std::lock_guard g(lock);
    return stopping;
  }

  // Waits up to the deadline, returning early only when stopping.
  void Pause(std::chrono::milliseconds delay) {
    const auto until = Clock::now() + delay;
    // A wake-up that is not a stop, such as the one from ComeBackNow, only starts another round
    // for the time that remains.
    while (!IsStopping() && Clock::now() < until) {
      link->Pause(PollTimeout(until));
    }
  }

  void Run() {
    for (;;) {
      bool present = false;
      std::optional<Clock::time_point> due;
      {
        std::unique_lock g(lock);
        if (stopping) {
          return;
        }
        if (!link->Present() && comeBackAt && Clock::now() >= *comeBackAt) {
          std::string error;
          if (!Appear(&error)) {
            // Without this the loop would retry at once and without end. Now the scanner stays
            // away until ComeBackNow succeeds.
            comeBackAt.reset();
            g.unlock();
            Tell("cannot come back: " + error);
            continue;
          }
          g.unlock();
          Tell("back at " + path);
          continue;
        }
        // Copied under the lock so that the waits below can run without it.
        present = link->Present();
        due = comeBackAt;
      }
      if (!present) {
        // With no return due this sleeps until Stop or ComeBackNow wakes the link.
        link->Pause(PollTimeout(due));
        continue;
      }
      // Any other event just goes round again, which rechecks stopping and presence.
      if (link->AwaitClient(-1) == Link::Event::kConnected) {
        Serve();
        link->EndConnection();
      }
    }
  }

  // One connection, until the peer closes it, the scanner restarts or drops
  // it, or the simulator stops.
  void Serve() {
    {
      std::lock_guard g(lock);
      ++connections;
    }
    Tell("connected");
    std::string buffer(64 * 1024, '\0');
    while (!IsStopping()) {
      std::size_t size = 0;
      const Link::Event event = link->Receive(buffer, &size, -1);
      // A mere wake-up matches neither test, so the loop goes on to look at stopping.
      if (event == Link::Event::kClosed) {
        break;
      }
      if (event == Link::Event::kMessage && !Answer(std::string_view(buffer.data(), size))) {
        break;
      }
    }
    {
      std::lock_guard g(lock);
      device.ConnectionClosed();
    }
    Tell("connection closed");
  }

  // False when the connection is to end.
  bool Answer(std::string_view command) {
    Reply reply;
    std::optional<std::chrono::milliseconds> back;
    {
      std::lock_guard g(lock);
      reply = device.Handle(command);
      log.Write(device.Commands().size(), command);
      if (!reply.problem.empty()) {
        log.Note(reply.problem);
      }
      if (reply.restart) {
        // Gone before the answer leaves, so whoever read DD's response can
        // never reach the old address again.
        Disappear();
        back = ComeBackAfter(reply, options);
        if (back) {
          // The absence counts from here, before the answer and its delay go out: with 500 ms away
          // and a 200 ms delay, about 300 ms remain after the delay. Run acts on it only once this
          // connection has ended, as both use the same thread.
          comeBackAt = Clock::now() + *back;
        }
      }
    }
    Tell(reply.event);
    Warn(reply.problem);
    bool ok = true;
    for (std::size_t i = 0; i < reply.packets.size() && ok; ++i) {
      // delayBefore is an index into the packets: with 1 and two packets, the first leaves at once
      // and the second after the delay. A stop cuts the delay short.
      if (i == reply.delayBefore && reply.delay.count() > 0) {
        Pause(reply.delay);
      }
      ok = link->Send(reply.packets[i]);
    }
    {
      std::lock_guard g(lock);
      // Counted after the sending, also when a send failed or there was nothing to send, so
      // WaitForCommands(n) does not return while the nth answer is still going out.
      ++handled;
      changed.notify_all();
    }
    if (reply.restart) {
      Tell(back ? "restarting, back in " + std::to_string(back->count()) + " ms"
                : "restarting, not coming back by itself");
    }
    // Only a plain drop whose answer went out completely waits here; a restart, a stall or a
    // failed send ends without it.
    if (ok && reply.close && !reply.restart && !reply.stall) {
      AwaitNextCommand();
    }
    return ok && !reply.close && !reply.restart;
  }

  // A scanner that drops off after its answer is gone when the tool's next
  // command comes: that command is swallowed, and the tool's wait for its
  // acknowledge sees the end of the connection, every time.
  void AwaitNextCommand() {
    std::string swallowed(512, '\0');
    // Fixed before the loop, so wake-ups do not prolong the wait.
    const auto until = Clock::now() + kDropWithoutCommand;
    while (!IsStopping() && Clock::now() < until) {
      std::size_t size = 0;
      const Link::Event event = link->Receive(swallowed, &size, PollTimeout(until));
      if (event == Link::Event::kMessage || event == Link::Event::kClosed) {
        return;
      }
    }
  }
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() {
  Stop();
}

bool Simulator::Start(std::string* error) {
  Impl& s = *impl_;
  // Held to the end, so the new thread blocks at its first look at the state until started and
  // stopping are set.
  std::lock_guard g(s.lock);
  if (s.started) {
    if (error) {
      *error = "already started";
    }
    return false;
  }
  const std::string name = s.options.dummy
                               ? std::string("DammyBrantelDevice")
                               : "usb#vid_" + s.options.vendorId + "&pid_3005#" + s.options.socketSuffix;
  if (!s.link->Prepare(s.options.dummy ? "pipe" : "devices", name, error)) {
    return false;
  }
  s.path = s.link->Address();
  // Opened before the scanner appears, so the log is ready for the first command.
  if (!s.log.Open(s.options.logPath, error)) {
    return false;
  }
  if (!s.Appear(error)) {
    s.log.Close();
    return false;
  }
  s.started = true;
  s.stopping = false;
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

void Simulator::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard g(s.lock);
    if (!s.started) {
      return;
    }
    // Set before the wake-up, so the thread finds it when it looks. The lock is released before
    // the join, since Run needs it to see the flag and return.
    s.stopping = true;
  }
  s.link->Wake();
  if (s.thread.joinable()) {
    s.thread.join();
  }
  std::lock_guard g(s.lock);
  // Only after the join, when the serving thread can no longer be polling the listener.
  s.Disappear();
  s.comeBackAt.reset();
  s.log.Close();
  s.started = false;
}

bool Simulator::ComeBackNow() {
  Impl& s = *impl_;
  {
    std::lock_guard g(s.lock);
    if (!s.started || s.stopping || s.link->Present()) {
      return false;
    }
    std::string error;
    if (!s.Appear(&error)) {
      return false;
    }
  }
  // The socket already exists, but the serving thread may still be asleep until the old due time,
  // or with no limit; this makes it start accepting.
  s.link->Wake();
  return true;
}

std::string Simulator::SocketPath() const {
  std::lock_guard g(impl_->lock);
  return impl_->path;
}

bool Simulator::Present() const {
  std::lock_guard g(impl_->lock);
  return impl_->link->Present();
}

DeviceState Simulator::State() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.State();
}

std::vector<std::uint8_t> Simulator::Flash(int firmware) const {
  std::lock_guard g(impl_->lock);
  if (firmware != 1 && firmware != 2) {
    return {};
  }
  return impl_->device.FlashOf(firmware).Bytes();
}

std::vector<std::string> Simulator::Commands() const {
  std::lock_guard g(impl_->lock);
  // The copy is made while the lock is still held, so a command arriving meanwhile cannot disturb
  // it.
  return impl_->device.Commands();
}

std::size_t Simulator::CommandCount() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.Commands().size();
}

int Simulator::FdLinesAccepted() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.FdLinesAccepted();
}

int Simulator::Restarts() const {
  std::lock_guard g(impl_->lock);
  return impl_->device.Restarts();
}

int Simulator::Connections() const {
  std::lock_guard g(impl_->lock);
  return impl_->connections;
}

bool Simulator::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock g(impl_->lock);
  // The count is tested before any waiting, so commands answered earlier satisfy the call at once.
  return impl_->changed.wait_for(g, timeout, [&] { return impl_->handled >= n; });
}

bool Simulator::WaitForPresent(bool present, std::chrono::milliseconds timeout) const {
  std::unique_lock g(impl_->lock);
  return impl_->changed.wait_for(g, timeout, [&] { return impl_->link->Present() == present; });
}

} // namespace sim
