#pragma once

#include "tests/support/child_process.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tq::test {

// A login manager of our own for tests: a private dbus-daemon listening in
// the test's folder, with python3-dbusmock's logind template on it as the
// system bus's org.freedesktop.login1. Nothing reaches the machine's real
// system bus. Stopped by its destructor.
class MockLogind {
public:
  struct Inhibitor {
    std::string what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
  };

  explicit MockLogind(std::string folder) : folder_(std::move(folder)) {}
  ~MockLogind() { Stop(); }
  MockLogind(const MockLogind&) = delete;
  MockLogind& operator=(const MockLogind&) = delete;

  // Starts the bus and the mock and waits until the mock answers; without
  // the mock, a bus where nobody provides the login manager.
  bool Start(bool withMock = true);
  void Stop();

  // The value for DBUS_SYSTEM_BUS_ADDRESS.
  std::string address() const { return "unix:path=" + folder_ + "/system_bus_socket"; }
  // The inhibitor locks the mock holds now; nothing when it cannot be asked.
  std::optional<std::vector<Inhibitor>> Inhibitors() const;
  // Real-time wait until the mock holds no inhibitor (it sees a lock's
  // descriptor close on its own time); false when one is still held.
  bool WaitUntilNoneHeld() const;
  // What the bus and the mock printed, for failure messages.
  std::string Output() const;

private:
  std::string folder_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> mock_;
};

void PrintTo(const MockLogind::Inhibitor& i, std::ostream* os);

} // namespace tq::test
