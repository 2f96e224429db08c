#pragma once

#include "sim/socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace tq::bench {

// A scanner that answers at once: a listening SOCK_SEQPACKET socket named like
// the scanner's still-image interface in the current runtime folder, served
// on its own thread. Every command gets the acknowledge 0x06 '0' and the
// response echo + "00" + ',' (+ the data of the seven inquiries). It never
// restarts: after "DD" it simply reports the versions it was told to report
// from then on. Serving a command allocates nothing.
class InstantPeer {
public:
  struct Versions {
    std::string fw1Version = "V15 ";
    std::string fw1Sum = "D1A2";
    std::string fw2Version = "V12 ";
    std::string fw2Sum = "A0B1";
  };

  InstantPeer(Versions before, Versions afterDd);
  ~InstantPeer(); // Stop()
  InstantPeer(const InstantPeer&) = delete;
  InstantPeer& operator=(const InstantPeer&) = delete;

  bool Start();
  void Stop();
  // Reports the versions from before the download again (between runs).
  void Rearm() { downloaded_ = false; }
  const std::string& path() const { return path_; }

  // The span from receiving the last "PD" to receiving the following "DD",
  // and the commands received in it (PD and DD included).
  std::chrono::nanoseconds DownloadSpan() const;
  std::uint64_t DownloadCommands() const;
  // Called on the serving thread right after PD and DD are received (e.g. to sample an allocation counter);
  // may be empty.
  void OnDownloadEdges(void (*onPd)(), void (*onDd)()) {
    onPd_ = onPd;
    onDd_ = onDd;
  }

private:
  void Serve();
  // Writes the response to the command into out; returns its length.
  std::size_t Respond(const char* command, std::size_t length, char* out);

  Versions before_;
  Versions after_;
  std::atomic<bool> downloaded_{false};
  std::string path_;
  sim::Listener listener_; // removes its path when closed
  sim::WakePipe wake_;     // ends the serving thread
  std::thread thread_;
  void (*onPd_)() = nullptr;
  void (*onDd_)() = nullptr;
  std::atomic<std::int64_t> pdAt_{0};
  std::atomic<std::int64_t> ddAt_{0};
  std::atomic<std::uint64_t> commands_{0};
  std::atomic<std::uint64_t> pdCommand_{0};
  std::atomic<std::uint64_t> ddCommand_{0};
};

} // namespace tq::bench
