#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tq::test {

// A program of this build: in $TQ_BUILD_BIN, else beside this test program.
std::string ProgramPath(const std::string& name);

// What a child starts with, whoever started the test (nohup ignores SIGHUP, a
// runner may block signals): every signal's default action and none blocked.
// For posix_spawn:
void SetDefaultSignals(posix_spawnattr_t& attr);
// In a forked child before exec, where `ignored` (when not 0) stays ignored as
// nohup leaves SIGHUP, and no core file is written.
void ResetSignalsInChild(int ignored = 0);
// In a forked child: becomes the program args[0] with these arguments, or
// ends with status 127.
[[noreturn]] void ExecInChild(std::vector<std::string> args);

// Where a child's standard streams go and what else it gets.
struct ChildSetup {
  std::string in = "/dev/null";                         // a file to read; empty: this process's
  std::string out;                                      // a file, made afresh; empty: this process's
  std::string err;                                      // the same; the same name as `out`: that one file
  int keepFd = -1;                                      // a descriptor the child keeps, under its number
  std::vector<std::pair<std::string, std::string>> env; // set in the child's environment
};

// A program started with posix_spawn; killed and reaped when it is still
// running at the end.
class ChildProcess {
public:
  explicit ChildProcess(const std::vector<std::string>& args, const ChildSetup& setup = {});
  ~ChildProcess() { Stop(SIGKILL); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  bool running();

  // Real-time wait for its end: the exit status (128 + the signal when a
  // signal ended it), or nothing when it is still running after the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Sends the signal and reaps it.
  void Stop(int signal);

private:
  void Reaped(int status);

  bool started_ = false;
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

// Runs the program to its end: its exit status as Wait gives it, or nothing
// when it was still running after the limit (it is then killed).
std::optional<int> RunToEnd(const std::vector<std::string>& args, const ChildSetup& setup,
                            std::chrono::milliseconds limit);

// A pipe on which a child says that it is ready: it is given the write end
// (ChildSetup::keepFd), writes one line and closes it.
class ReadyPipe {
public:
  ReadyPipe();
  ~ReadyPipe();
  ReadyPipe(const ReadyPipe&) = delete;
  ReadyPipe& operator=(const ReadyPipe&) = delete;

  int writeFd() const { return write_; }
  // Once the child has started: then only the child holds the write end, so
  // the pipe ends when the child does.
  void CloseWriteEnd();
  // Real-time wait for the first line, without its line feed; nothing when
  // the pipe ended without one (the child ended or closed it) or the limit
  // passed.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);

private:
  int read_ = -1;
  int write_ = -1;
};

} // namespace tq::test
