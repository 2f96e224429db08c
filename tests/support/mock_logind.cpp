/*
 * Runs a private D-Bus daemon and, on request, a python3-dbusmock login manager on it, and asks
 * that mock which inhibitor locks it holds. Start brings the bus up first, since the mock must
 * connect to it, and then uses Inhibitors() as the sign that the mock answers. Both children get
 * the private address in their environment, and queries from this process open their own
 * connection to it. Output goes to one file per child in the folder, which Output() reads back.
 */
#include "tests/support/mock_logind.h"

#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <systemd/sd-bus.h>
#include <thread>

namespace tq::test {

bool MockLogind::Start(bool withMock) {
  const std::vector<std::pair<std::string, std::string>> env{{"DBUS_SYSTEM_BUS_ADDRESS", address()}};
  // The bus prints its address once it listens.
  ReadyPipe ready;
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=" + address(),
                               "--print-address=" + std::to_string(ready.writeFd())},
      ChildSetup{
          .out = folder_ + "/bus.out", .err = folder_ + "/bus.out", .keepFd = ready.writeFd(), .env = env});
  // Must come before ReadLine: with a write end still open here, a daemon that dies would show
  // only when the limit passes, not as the end of the pipe.
  ready.CloseWriteEnd();
  // Under load a Python start takes seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  if (!bus_->started() || !ready.ReadLine(std::chrono::seconds(30))) {
    return false;
  }
  if (!withMock) {
    return true;
  }
  mock_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
      ChildSetup{.out = folder_ + "/mock.out", .err = folder_ + "/mock.out", .env = env});
  // The mock has no ready pipe, so it counts as up once ListInhibitors gets an answer. The
  // deadline was set before the wait for the bus, so both starts share the 30 seconds.
  while (!Inhibitors()) {
    if (!mock_->running() || std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void MockLogind::Stop() {
  // The mock goes first, while its bus is still there.
  for (auto* child : {&mock_, &bus_}) {
    if (*child) {
      (*child)->Stop(SIGTERM);
      child->reset();
    }
  }
}

std::optional<std::vector<MockLogind::Inhibitor>> MockLogind::Inhibitors() const {
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::optional<std::vector<Inhibitor>> result;
  // Each step runs only if the one before it succeeded, so a failure anywhere leaves the result
  // empty, which differs from an empty list of locks. Being a bus client makes the connection say
  // hello and get a name, which a message bus requires before other calls.
  if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address().c_str()) >= 0 &&
      sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
      sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
    std::vector<Inhibitor> found;
    const char *what, *who, *why, *mode;
    std::uint32_t uid, pid;
    while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
      // The texts point into the reply, so they are copied into strings before it is released. uid
      // and pid are read only because the signature has them.
      found.push_back({what, who, why, mode});
    }
    result = std::move(found);
  }
  // Also runs after a failed step; the release functions accept null pointers.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return result;
}

bool MockLogind::WaitUntilNoneHeld() const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // No answer is not taken as "none held": the loop goes on until an empty list arrives or 10
    // seconds pass.
    const auto held = Inhibitors();
    if (held && held->empty()) {
      return true;
    }
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// GoogleTest finds this by argument-dependent lookup and uses it to print inhibitors in failed
// comparisons.
void PrintTo(const MockLogind::Inhibitor& i, std::ostream* os) {
  *os << i.what << " / " << i.who << " / " << i.why << " / " << i.mode;
}

std::string MockLogind::Output() const {
  return "bus: " + ReadFile(folder_ + "/bus.out") + "\nmock: " + ReadFile(folder_ + "/mock.out");
}

} // namespace tq::test
