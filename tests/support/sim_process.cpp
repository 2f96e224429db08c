/*
 * Runs the simulator program as a child and follows the commands it logs. Start passes the log
 * path and the write end of a ReadyPipe, then waits for the line "ready"; on failure it stops the
 * child, so a later Start can try again. Commands and WaitForCommands read the log file and need
 * no contact with the child.
 */
#include "tests/support/sim_process.h"

#include "tests/support/temp_dir.h"

#include <sstream>
#include <thread>

namespace tq::test {

namespace {

// Far more than a start takes, even under a sanitizer on a loaded machine;
// a simulator that fails ends the wait at once.
constexpr std::chrono::seconds kStartLimit{60};

} // namespace

bool SimProcess::Start(const std::vector<std::string>& options) {
  if (child_) {
    return false;
  }
  ReadyPipe ready;
  std::vector<std::string> args{ProgramPath("rv38-sim"), "--log=" + log_};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--ready-fd=" + std::to_string(ready.writeFd()));
  ChildSetup setup = output_;
  setup.keepFd = ready.writeFd();
  child_ = std::make_unique<ChildProcess>(args, setup);
  ready.CloseWriteEnd();
  // A timeout or an early end of the pipe gives an empty optional, which is unequal to "ready".
  if (child_->started() && ready.ReadLine(kStartLimit) == "ready") {
    return true;
  }
  Stop();
  return false;
}

void SimProcess::Unplug() {
  if (child_) {
    // SIGKILL leaves the simulator no chance to finish up, unlike the SIGTERM in Stop.
    child_->Stop(SIGKILL);
    child_.reset();
  }
}

void SimProcess::Stop() {
  if (child_) {
    child_->Stop(SIGTERM);
    child_.reset();
  }
}

std::vector<std::string> SimProcess::Commands() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(log_));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

bool SimProcess::WaitForCommands(std::size_t n, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Counts the whole log afresh in each round, so n is a total, not a number of new commands.
  while (Commands().size() < n) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace tq::test
