#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <streambuf>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

int FdOf(StdStream stream) noexcept {
  switch (stream) {
  case StdStream::In:
    return STDIN_FILENO;
  case StdStream::Out:
    return STDOUT_FILENO;
  case StdStream::Err:
    return STDERR_FILENO;
  }
  return -1;
}

// A command that is a plain program name runs without a shell.
bool NeedsShell(std::string_view command) {
  return command.find_first_of("|&;<>()$`\\\"' \t\n*?[#~=%") != std::string_view::npos;
}

// Holds the signals a waiting parent leaves to its child, as system() does,
// and SIGPIPE, so that a pager that quits before reading everything only cuts
// the text short.
class PagerSignals {
public:
  PagerSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kCount; ++i) {
      ::sigaction(kSignals[i], &ignore, &saved_[i]);
    }
  }
  ~PagerSignals() {
    for (std::size_t i = 0; i < kCount; ++i) {
      ::sigaction(kSignals[i], &saved_[i], nullptr);
    }
  }
  PagerSignals(const PagerSignals&) = delete;
  PagerSignals& operator=(const PagerSignals&) = delete;

  // The dispositions the child starts with: the parent's own.
  void Restore(posix_spawnattr_t* attr) const {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (std::size_t i = 0; i < kCount; ++i) {
      if (saved_[i].sa_handler != SIG_IGN) {
        sigaddset(&defaults, kSignals[i]);
      }
    }
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF);
  }

private:
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGPIPE};
  static constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction saved_[kCount] {};
};

// Writes the text into the pipe while the pager runs; false when the pager
// ended (pidfd readable) or went away before it was all in. With pidfd -1
// the writes block and only a pager gone (EPIPE) stops them.
bool WriteWhileRunning(int fd, int pidfd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN && pidfd >= 0) {
      pollfd waits[2] = {{fd, POLLOUT, 0}, {pidfd, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
        return false;
      }
      if ((waits[1].revents & POLLIN) != 0 && (waits[0].revents & POLLOUT) == 0) {
        return false; // the pager ended with text still to come
      }
      continue;
    }
    if (n <= 0) {
      return false; // the pager went away
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// What is still in the pipe, unread.
int Unread(int fd) {
  int n = 0;
  return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return status;
}

// Bytes straight to a descriptor, each write whole: nothing waits in a
// buffer for a flush that a question's prompt would need.
class FdBuffer final : public std::streambuf {
public:
  explicit FdBuffer(int fd) : fd_(fd) {}

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* data, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const ssize_t written = ::write(fd_, data + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        break;
      }
      done += written;
    }
    return done;
  }

private:
  int fd_;
};

class ControllingTerminal final : public PersonTerminal {
public:
  explicit ControllingTerminal(int fd) : fd_(fd), buffer_(fd), stream_(&buffer_) {}
  ~ControllingTerminal() override { ::close(fd_); }
  ControllingTerminal(const ControllingTerminal&) = delete;
  ControllingTerminal& operator=(const ControllingTerminal&) = delete;

  std::ostream& Out() override { return stream_; }
  std::size_t Columns() const override {
    struct winsize size {};
    return ::ioctl(fd_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  }

private:
  int fd_;
  FdBuffer buffer_;
  std::ostream stream_;
};

} // namespace

std::unique_ptr<PersonTerminal> OpenPersonTerminal() {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return nullptr;
  }
  // Non-blocking only for the open (a terminal that is not ready never holds
  // it up); writes wait as a terminal's writes do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (::isatty(fd) != 1) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<ControllingTerminal>(fd);
}

std::ostream& TextStream(StdStream stream) {
  return stream == StdStream::Err ? std::cerr : std::cout;
}

bool IsTerminal(StdStream stream) noexcept {
  return ::isatty(FdOf(stream)) == 1;
}

// The terminal hands over its own encoding, UTF-8 where our texts work.
std::istream& TextInput() {
  return std::cin;
}

// A terminal outlives its programs.
bool ConsoleClosesWithProgram() noexcept {
  return false;
}

void WaitForKeyPress() noexcept {}

std::size_t TerminalColumns(StdStream stream) noexcept {
  struct winsize size {};
  if (::ioctl(FdOf(stream), TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

bool ShowInPager(const std::string& text) {
  const char* fromEnv = std::getenv("PAGER");
  const std::string pager = fromEnv != nullptr ? fromEnv : "less";
  if (pager.empty() || pager == "cat") {
    return false;
  }
  std::vector<std::string> args;
  if (NeedsShell(pager)) {
    args = {"/bin/sh", "-c", pager};
  } else {
    args = {pager};
  }
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  // less: quit when the text fits the screen, keep it there afterwards.
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    env.emplace_back(*e);
  }
  if (std::getenv("LESS") == nullptr) {
    env.emplace_back("LESS=FRX");
  }
  std::vector<char*> envp;
  for (std::string& e : env) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    return false;
  }
  PagerSignals signals;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  signals.Restore(&attr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  // Our own read end keeps what the pager leaves unread in the pipe, to be
  // seen once it has ended; the pager's end (pidfd) tells when to stop
  // writing. Without a pidfd, as before: written until the pager goes away.
  int keep = pipeFds[0];
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  } else {
    ::close(keep);
    keep = -1;
  }
  const bool written = WriteWhileRunning(pipeFds[1], pidfd, text);
  ::close(pipeFds[1]);
  const int status = WaitFor(pid);
  const bool unread = Unread(keep) > 0;
  if (keep >= 0) {
    ::close(keep);
  }
  if (pidfd >= 0) {
    ::close(pidfd);
  }
  // The shell's "cannot run" statuses: the text was not shown.
  const bool ran = !(WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127));
  return ran && written && !unread;
}

} // namespace platform
