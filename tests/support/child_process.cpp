/*
 * Starts programs for tests with posix_spawn, follows them until they are reaped, and waits for a
 * line that says they are ready. The constructor turns a ChildSetup into file actions, signal
 * defaults and an environment; afterwards pid_ is positive just as long as there is a child to
 * reap. running() and Stop() both collect the status through Reaped, and Wait polls running().
 * With a ReadyPipe the order matters: spawn with the write end as keepFd, close this process's
 * copy, then read the line.
 */
#include "tests/support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tq::test {

namespace {

// This process's environment with the entries replaced or added.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : changes) {
      // rfind from position 0 tests for a prefix, and the "=" keeps a change to PATH from
      // replacing PATHEXT.
      replaced = replaced || entry.rfind(name + "=", 0) == 0;
    }
    if (!replaced) {
      env.push_back(entry);
    }
  }
  for (const auto& [name, value] : changes) {
    env.push_back(name + "=" + value);
  }
  return env;
}

// The null-terminated array that exec calls expect. It points into the strings, so they must
// outlive it and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) {
    result.push_back(t.data());
  }
  result.push_back(nullptr);
  return result;
}

} // namespace

// An empty TQ_BUILD_BIN counts as unset. If the link cannot be read, the path is empty and the
// bare name comes back.
std::string ProgramPath(const std::string& name) {
  if (const char* bin = std::getenv("TQ_BUILD_BIN"); bin != nullptr && *bin != '\0') {
    return std::string(bin) + "/" + name;
  }
  std::error_code ec;
  return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}

void SetDefaultSignals(posix_spawnattr_t& attr) {
  sigset_t all;
  sigset_t none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // posix_spawn ignores both signal sets unless these flags are set.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

void ResetSignalsInChild(int ignored) {
  struct sigaction action = {};
  ::sigemptyset(&action.sa_mask);
  // SIGKILL and SIGSTOP refuse a change; that result can be ignored, as they have their default
  // action anyway.
  for (int signal = 1; signal < NSIG; ++signal) {
    action.sa_handler = signal == ignored ? SIG_IGN : SIG_DFL;
    ::sigaction(signal, &action, nullptr);
  }
  // Unblocked only after the actions are set, so a signal held back until now does not run a
  // handler inherited from the parent.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

void ExecInChild(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  // Reached only when execv failed. _Exit skips exit handlers and does not flush stdio buffers
  // copied from the parent.
  std::_Exit(127);
}

ChildProcess::ChildProcess(const std::vector<std::string>& args, const ChildSetup& setup) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
  if (!setup.in.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, setup.in.c_str(), O_RDONLY, 0);
  }
  if (!setup.out.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup.out.c_str(), kWrite, 0600);
  }
  // File actions run in the order added, so standard output is already open here. Opening the same
  // file twice would give two offsets, and the streams would overwrite each other.
  if (!setup.err.empty() && setup.err == setup.out) {
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else if (!setup.err.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup.err.c_str(), kWrite, 0600);
  }
  if (setup.keepFd >= 0) {
    // A descriptor duplicated onto itself loses its close-on-exec flag.
    posix_spawn_file_actions_adddup2(&actions, setup.keepFd, setup.keepFd);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  SetDefaultSignals(attr);
  std::vector<std::string> argv = args;
  std::vector<std::string> env = Environment(setup.env);
  // The first argument is a path, with no search in PATH. The temporary pointer arrays live until
  // the end of this full expression, which covers the call.
  started_ = !argv.empty() && posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, Pointers(argv).data(),
                                          Pointers(env).data()) == 0;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (!started_) {
    // A failed spawn leaves the pid unspecified; -1 keeps running() and Stop() from touching a
    // foreign process.
    pid_ = -1;
  }
}

// Exit status 3 gives 3, and death by SIGKILL (9) gives 137. Clearing pid_ matters because the
// system may reuse the number once the child is reaped.
void ChildProcess::Reaped(int status) {
  pid_ = -1;
  exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Not a plain query: it reaps a child that has ended and stores its status. With WNOHANG, waitpid
// returns 0 while the child lives.
bool ChildProcess::running() {
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
    Reaped(status);
  }
  return pid_ > 0;
}

// Looks at the child at least once, even with a limit of 0. A child that never started gives
// nothing at once, since exit_ was not set.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= until) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_;
}

// The wait after the signal has no limit, so use a signal that ends the child. Without a live
// child this does nothing, so repeated calls and the destructor are harmless.
void ChildProcess::Stop(int signal) {
  if (pid_ > 0) {
    ::kill(pid_, signal);
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) {
      Reaped(status);
    }
    pid_ = -1;
  }
}

std::optional<int> RunToEnd(const std::vector<std::string>& args, const ChildSetup& setup,
                            std::chrono::milliseconds limit) {
  ChildProcess child(args, setup);
  if (!child.started()) {
    return std::nullopt;
  }
  return child.Wait(limit); // the destructor kills one still running
}

ReadyPipe::ReadyPipe() {
  int fds[2];
  // Close-on-exec keeps both ends out of other spawned programs; keepFd lifts it for the one child
  // that needs the write end.
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    read_ = fds[0];
    write_ = fds[1];
  }
}

ReadyPipe::~ReadyPipe() {
  CloseWriteEnd();
  if (read_ >= 0) {
    ::close(read_);
  }
}

void ReadyPipe::CloseWriteEnd() {
  if (write_ >= 0) {
    ::close(write_);
    write_ = -1;
  }
}

std::optional<std::string> ReadyPipe::ReadLine(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::string line;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{read_, POLLIN, 0};
    // Clamped to 0 because a negative timeout makes poll wait without end.
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return std::nullopt;
    }
    char c = 0;
    // One byte at a time, so nothing after the line feed is taken from the pipe.
    const ssize_t n = ::read(read_, &c, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // 0 means that the last write end is closed; a line begun without its line feed is dropped.
    if (n <= 0) {
      return std::nullopt;
    }
    if (c == '\n') {
      return line;
    }
    line += c;
  }
}

} // namespace tq::test
