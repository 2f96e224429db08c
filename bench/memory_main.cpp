// tq-bench-memory BIN_DIR: the peak memory of a whole run of the console tool
// (rv38-update-cli, else rv38-update-headless) updating both firmwares of
// rv38-sim, next to a run of the same tool with no scanner, and the sizes of
// the images it carries. The images are used in place: reading them pages in
// their bytes once, and the update adds no copy of them. The peak RSS counts
// code and libraries paged in as well (the login manager's bus, libusb); a
// copy would be anonymous memory, so the verdict looks at that, sampled while
// the program runs.
#include "update/images.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `keepFd`, when given, stays open in the program.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output, int keepFd = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (keepFd >= 0) {
      ::fcntl(keepFd, F_SETFD, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    if (std::FILE* out = std::freopen(output.c_str(), "a", stdout)) {
      ::dup2(::fileno(out), 2);
    }
    if (std::freopen("/dev/null", "r", stdin) == nullptr) {
      std::_Exit(126);
    }
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  return pid;
}

struct Outcome {
  int exitStatus = -1;
  long maxRssKb = 0;
  long maxAnonKb = 0; // sampled: a lower bound of the true peak
  double seconds = 0;
};

// The program's anonymous resident memory now (heap, stacks, copies), or 0.
long AnonymousKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("RssAnon:")) {
      return std::strtol(line.c_str() + 8, nullptr, 10);
    }
  }
  return 0;
}

Outcome RunToEnd(const std::vector<std::string>& args, const std::string& output) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(args, output);
  Outcome o;
  int status = 0;
  rusage usage{};
  pid_t ended = 0;
  // Every 2 ms until it ends: the run lasts seconds, its images stay mapped.
  while (pid > 0 && (ended = ::wait4(pid, &status, WNOHANG, &usage)) == 0) {
    o.maxAnonKb = std::max(o.maxAnonKb, AnonymousKb(pid));
    ::usleep(2000);
  }
  if (pid > 0 && ended == pid) {
    o.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.maxRssKb = usage.ru_maxrss;
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

// rv38-sim writes "ready" on the descriptor once its socket listens; the
// socket file exists a moment before that.
bool WaitForReady(int fd, std::chrono::seconds limit) {
  pollfd p{fd, POLLIN, 0};
  char line[6] = {};
  return ::poll(&p, 1, static_cast<int>(limit.count() * 1000)) == 1 && ::read(fd, line, sizeof line) == 6 &&
         std::string_view(line, sizeof line) == "ready\n";
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tq-bench-memory BIN_DIR\n");
    return 2;
  }
  const fs::path bin = fs::absolute(argv[1]);
  std::vector<std::string> tool;
  if (fs::exists(bin / "rv38-update-cli")) {
    tool = {(bin / "rv38-update-cli").string(), "--accept-terms", "--yes", "/ErrLog"};
  } else if (fs::exists(bin / "rv38-update-headless")) {
    tool = {(bin / "rv38-update-headless").string(), "/ErrLog"};
  } else {
    std::fprintf(stderr, "tq-bench-memory: no console tool in %s\n", bin.c_str());
    return 1;
  }
  const fs::path sim = bin / "rv38-sim";
  if (!fs::exists(sim)) {
    std::fprintf(stderr, "tq-bench-memory: no rv38-sim in %s\n", bin.c_str());
    return 1;
  }

  std::string folder = (fs::temp_directory_path() / "tq-bench-mem-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("tq-bench-memory: mkdtemp");
    return 1;
  }
  ::setenv("TQ_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  const std::string output = folder + "/output.txt";

  // Nothing attached: start-up, the dialog, no scanner.
  const Outcome idle = RunToEnd(tool, output);

  int ready[2] = {-1, -1};
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    std::perror("tq-bench-memory: pipe");
    return 1;
  }
  const pid_t scanner =
      Spawn({sim.string(), "--restart-ms=300", "--ready-fd=" + std::to_string(ready[1])}, output, ready[1]);
  ::close(ready[1]);
  Outcome update;
  if (scanner > 0 && WaitForReady(ready[0], std::chrono::seconds(10))) {
    update = RunToEnd(tool, output);
  }
  ::close(ready[0]);
  if (scanner > 0) {
    ::kill(scanner, SIGTERM);
    ::waitpid(scanner, nullptr, 0);
  }

  const std::size_t image1 = FindFirmwareImage(1).size;
  const std::size_t image2 = FindFirmwareImage(2).size;
  const long imagesKb = static_cast<long>((image1 + image2 + 1023) / 1024);
  std::printf("tool                      %s\n", fs::path(tool[0]).filename().c_str());
  std::printf("images carried            %zu + %zu bytes (%ld KiB)\n", image1, image2, imagesKb);
  std::printf("peak RSS, no scanner      %ld KiB (exit %d)\n", idle.maxRssKb, idle.exitStatus);
  std::printf("peak RSS, both firmwares  %ld KiB (exit %d, %.1f s)\n", update.maxRssKb, update.exitStatus,
              update.seconds);
  const long added = update.maxRssKb - idle.maxRssKb;
  std::printf("added by the update       %ld KiB = %.2f x the images\n", added,
              imagesKb > 0 ? static_cast<double>(added) / static_cast<double>(imagesKb) : 0.0);
  std::printf("peak anonymous memory     %ld KiB no scanner, %ld KiB both firmwares\n", idle.maxAnonKb,
              update.maxAnonKb);
  // Read in place, the images are file pages of the program; a copy of them
  // would add their size of anonymous memory.
  const long addedAnon = update.maxAnonKb - idle.maxAnonKb;
  std::printf("verdict                   %s\n", addedAnon < imagesKb / 2
                                                    ? "images used in place"
                                                    : "ANONYMOUS MEMORY GREW BY HALF THE IMAGES: a copy?");
  std::error_code ignored;
  if (update.exitStatus != 0) {
    std::fprintf(stderr, "tq-bench-memory: the update run failed; its output is in %s\n", output.c_str());
    return 1;
  }
  fs::remove_all(folder, ignored);
  return 0;
}
