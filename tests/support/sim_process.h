#pragma once

#include "tests/support/child_process.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// The rv38-sim program as a child process in the current runtime folder,
// logging every command it receives to a file. Stopped (and reaped) by its
// destructor.
class SimProcess {
public:
  // Its output goes where `output` says: by default standard output to
  // /dev/null, standard error to ours.
  explicit SimProcess(std::string commandLog, ChildSetup output = {.out = "/dev/null"})
      : log_(std::move(commandLog)), output_(std::move(output)) {}
  ~SimProcess() { Stop(); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts it with extra options and waits until it says it is ready (its
  // socket listens). False, with it ended, when it does not get there.
  bool Start(const std::vector<std::string>& options = {});
  // Ends it like a pulled cable: SIGKILL, no goodbye.
  void Unplug();
  // SIGTERM and wait.
  void Stop();
  bool running() const { return child_ && child_->running(); }

  // Commands received so far (CRs shown as "\r").
  std::vector<std::string> Commands() const;
  // Real-time wait until at least n commands arrived.
  bool WaitForCommands(std::size_t n, std::chrono::milliseconds limit) const;

private:
  std::string log_;
  ChildSetup output_;
  std::unique_ptr<ChildProcess> child_;
};

} // namespace tq::test
