#pragma once

#include <chrono>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tq::test {

// The rv38-sim program as a child process in the current runtime folder,
// logging every command it receives to a file. Stopped (and reaped) by its
// destructor.
class SimProcess {
public:
  explicit SimProcess(std::string commandLog) : log_(std::move(commandLog)) {}
  ~SimProcess() { Stop(); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts it with extra options and waits until its socket exists (named
  // by --socket-suffix when given).
  bool Start(const std::vector<std::string>& options = {});
  // Ends it like a pulled cable: SIGKILL, no goodbye.
  void Unplug();
  // SIGTERM and wait.
  void Stop();
  bool running() const { return pid_ > 0; }

  // Commands received so far (CRs shown as "\r").
  std::vector<std::string> Commands() const;
  // Real-time wait until at least n commands arrived.
  bool WaitForCommands(std::size_t n, std::chrono::milliseconds limit) const;

private:
  std::string log_;
  pid_t pid_ = -1;
};

// Open descriptors of this process right now.
int OpenDescriptorCount();
// The ids of this process's threads right now. A thread that has just been
// joined may still be listed for a moment: the kernel clears it after join
// returns.
std::set<int> ThreadIds();
// Threads not in `before` that are still there after up to a second's wait
// for just-joined ones to clear.
int ThreadsLeftBehind(const std::set<int>& before);

} // namespace tq::test
