/*
 * Starts a program in the testbed's environment and stays with it until it ends. The child gets a
 * rebuilt copy of the caller's environment; the parent then alternates between a waitpid that does
 * not block and a sigwait that sleeps until the child changes state or a signal has to be passed
 * on.
 */
#include "sim/usb/scanner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sim::usb {

namespace {

constexpr char kPreload[] = "libumockdev-preload.so.0";

// The caller's environment with the testbed's entries. The preload library
// must come first; a sanitizer runtime in the program would otherwise object
// to its place in the load order.
std::vector<std::string> ProgramEnvironment(const std::string& testbedDir) {
  std::vector<std::string> env;
  std::string preload = kPreload;
  std::string asan = "verify_asan_link_order=0";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("LD_PRELOAD=")) {
      if (entry.size() > 11) {
        preload += " " + std::string(entry.substr(11));
      }
    } else if (entry.starts_with("ASAN_OPTIONS=")) {
      if (entry.size() > 13) {
        // Ours goes last because a later option overrides an earlier one: "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0".
        asan = std::string(entry.substr(13)) + ":" + asan;
      }
    } else if (!entry.starts_with("UMOCKDEV_DIR=")) {
      env.emplace_back(entry);
    }
  }
  env.push_back("LD_PRELOAD=" + preload);
  env.push_back("UMOCKDEV_DIR=" + testbedDir);
  env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

// The pointers lead into texts, which must outlive them and stay unmodified; the closing null ends
// the array for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) {
    result.push_back(t.data());
  }
  result.push_back(nullptr);
  return result;
}

} // namespace

int RunProgram(const std::vector<std::string>& program, const std::string& testbedDir, std::string* error) {
  std::vector<std::string> args = program;
  std::vector<std::string> env = ProgramEnvironment(testbedDir);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // A spawned program inherits the signal mask; without the empty one it would start with the
  // forwarded signals blocked.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  const int rc = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    if (error) {
      *error = "cannot start " + program[0] + ": " + std::strerror(rc);
    }
    return -1;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGCHLD);
  for (;;) {
    int status = 0;
    // A child that ends right after this check leaves the blocked SIGCHLD pending, so sigwait
    // returns at once and the next turn collects it.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      // Exit status 3 gives 3; an end by SIGTERM (15) gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (done < 0 && errno != EINTR) {
      if (error) {
        *error = std::string("waitpid: ") + std::strerror(errno);
      }
      return -1;
    }
    int received = 0;
    if (sigwait(&signals, &received) == 0 && received != SIGCHLD) {
      ::kill(child, received);
    }
  }
}

} // namespace sim::usb
