#include "tests/support/mock_logind.h"

#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

namespace tq::test {

namespace {

// Runs the program with its output in the file; -1 when it cannot start.
pid_t Spawn(std::vector<std::string> args, const std::string& output, const std::string& busAddress) {
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) {
      std::_Exit(126);
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  return pid;
}

void End(pid_t& pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
}

} // namespace

bool MockLogind::Start(bool withMock) {
  const std::string socket = folder_ + "/system_bus_socket";
  bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address()},
               folder_ + "/bus.out", address());
  // Under load a Python start takes seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(socket)) {
    if (bus_ < 0 || std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!withMock) {
    return true;
  }
  mock_ = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
                folder_ + "/mock.out", address());
  while (!Inhibitors()) {
    if (mock_ < 0 || std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void MockLogind::Stop() {
  End(mock_);
  End(bus_);
}

std::optional<std::vector<MockLogind::Inhibitor>> MockLogind::Inhibitors() const {
  sd_bus* bus = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::optional<std::vector<Inhibitor>> result;
  if (sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address().c_str()) >= 0 &&
      sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
      sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
    std::vector<Inhibitor> found;
    const char *what, *who, *why, *mode;
    std::uint32_t uid, pid;
    while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
      found.push_back({what, who, why, mode});
    }
    result = std::move(found);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return result;
}

bool MockLogind::WaitUntilNoneHeld() const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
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

void PrintTo(const MockLogind::Inhibitor& i, std::ostream* os) {
  *os << i.what << " / " << i.who << " / " << i.why << " / " << i.mode;
}

std::string MockLogind::Output() const {
  return "bus: " + ReadFile(folder_ + "/bus.out") + "\nmock: " + ReadFile(folder_ + "/mock.out");
}

} // namespace tq::test
