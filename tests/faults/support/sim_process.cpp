/*
 * Runs rv38-sim as a child process and reads back what it logged. Start forks and polls for the
 * device socket; from the fork on, pid_ holds the child's id until Unplug or Stop signals it,
 * reaps it and sets pid_ back to -1. Commands reads the log file anew at each call, and
 * WaitForCommands polls through it.
 */
#include "tests/faults/support/sim_process.h"

#include "platform/runtime_dir.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tq::test {

namespace {

int CountEntries(const char* folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
    ++n;
  }
  return n;
}

} // namespace

bool SimProcess::Start(const std::vector<std::string>& options) {
  const char* bin = std::getenv("TQ_BUILD_BIN");
  const auto devices = platform::RuntimeSubdir("devices");
  // A second start while one child runs is refused: it would overwrite pid_, and the first child
  // could no longer be stopped or reaped.
  if (bin == nullptr || !devices || running()) {
    return false;
  }
  const std::string program = std::string(bin) + "/rv38-sim";
  std::vector<std::string> args{program, "--log=" + log_};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change between here and execv.
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
      std::_Exit(126);
    }
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails; _Exit keeps the child from running the test program's exit
    // handlers.
    std::_Exit(127);
  }
  if (pid_ < 0) {
    return false;
  }
  // The socket's last part is "sim" unless an option names another.
  std::string suffix = "sim";
  for (const std::string& o : options) {
    // A prefix test; the prefix is 16 characters long, so "--socket-suffix=a-other" gives
    // "a-other". The last such option wins.
    if (o.rfind("--socket-suffix=", 0) == 0) {
      suffix = o.substr(16);
    }
  }
  const std::string socket = *devices + "/usb#vid_" TQ_USB_VENDOR_ID "&pid_3005#" + suffix;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    if (std::filesystem::exists(socket, ec)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Stop();
  return false;
}

void SimProcess::Unplug() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Makes the destructor's Stop do nothing, as the reaped id may by then belong to another
    // process.
    pid_ = -1;
  }
}

void SimProcess::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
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
  while (Commands().size() < n) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int OpenDescriptorCount() {
  // The iterator's own descriptor is counted every time alike.
  return CountEntries("/proc/self/fd");
}

std::set<int> ThreadIds() {
  std::set<int> ids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(e.path().filename().string()));
  }
  return ids;
}

int ThreadsLeftBehind(const std::set<int>& before) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    int added = 0;
    // Ids are compared, not totals: with 10 and 11 before and 10 and 12 now, the result is 1.
    for (const int id : ThreadIds()) {
      added += before.count(id) == 0 ? 1 : 0;
    }
    if (added == 0 || std::chrono::steady_clock::now() >= end) {
      return added;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

} // namespace tq::test
