#pragma once

#include <string>

// The few POSIX handles the simulated scanner needs, each closed by its owner.
namespace sim {

// A listening SOCK_SEQPACKET socket at a path; closing it removes the path.
class Listener {
public:
  Listener() = default;
  ~Listener();
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens. A stale socket left at the path by a process that died
  // is replaced; a live one is not.
  bool Open(const std::string& path, std::string* error);
  void Close();
  int fd() const { return fd_; }

private:
  int fd_ = -1;
  std::string path_;
};

// Wakes the serving thread out of poll.
class WakePipe {
public:
  WakePipe() = default;
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool Open(std::string* error);
  void Signal();
  void Drain();
  // Waits until signalled (draining it) or the time-out passes (-1: no limit).
  void Wait(int timeoutMs);
  int fd() const { return fds_[0]; }

private:
  void Close();
  int fds_[2] = {-1, -1};
};

// Connects a client SOCK_SEQPACKET socket to path; -1 on failure.
int ConnectSeqPacket(const std::string& path);

} // namespace sim
