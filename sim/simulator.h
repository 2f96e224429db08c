#pragma once

#include "sim/options.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A simulated RV-38T/LM serving the command / acknowledge / response protocol
// on a Unix-domain SOCK_SEQPACKET socket below the runtime folder (a named
// pipe on Windows, see sim/link.h), one packet per transfer, one connection
// at a time, on its own thread.
//
//   sim::Options o;
//   o.restart = sim::RestartPolicy::kManual;
//   sim::Simulator scanner(o);
//   scanner.Start();          // socket exists when this returns
//   ... run the tool ...
//   scanner.ComeBackNow();    // after DD, from a virtual clock's OnSleep hook
//
// The socket lives in the runtime folder of the moment Start is called
// ($TQ_RUNTIME_DIR/devices, or .../pipe with Options::dummy).
namespace sim {

inline constexpr std::size_t kFlashSize = 0x40000;
inline constexpr std::uint32_t kVersionTextAddress = 0x03FFF8; // 4 ASCII bytes
inline constexpr std::uint32_t kSumWordAddress = 0x03FFFE;     // big-endian

// What the scanner reports right now.
struct DeviceState {
  std::string model;
  std::string serial;
  std::string identification;
  std::string hardwareVersion;
  char di = '0';
  std::array<FirmwareInfo, 2> firmware;
};

class Simulator {
public:
  explicit Simulator(Options options = {});
  ~Simulator(); // Stop()
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds the socket and starts serving. False, with a message, when the
  // folder, the socket or the log file cannot be made (or already serving).
  bool Start(std::string* error = nullptr);
  // Closes any connection, removes the socket, joins the thread. Idempotent.
  void Stop();

  // While the scanner is away after a download: re-creates its socket before
  // returning and returns true. False when it is present or not started.
  bool ComeBackNow();

  // The socket's path, or the pipe's name (also while it is away); empty before Start.
  std::string SocketPath() const;
  // Whether the socket exists (false while restarting).
  bool Present() const;

  DeviceState State() const;
  // The flash image of firmware 1 or 2 (kFlashSize bytes, 0xFF where unwritten).
  std::vector<std::uint8_t> Flash(int firmware) const;
  // Every command received since Start, as received (CRs included).
  std::vector<std::string> Commands() const;
  std::size_t CommandCount() const;
  // FD lines accepted in the current (or the last) download.
  int FdLinesAccepted() const;
  // Downloads completed by DD, and connections accepted, since Start.
  int Restarts() const;
  int Connections() const;

  // Real-time waits for the serving thread: until it has answered (or
  // deliberately ignored) n commands, or until the socket's presence is as
  // asked. False on time-out.
  bool WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) const;
  bool WaitForPresent(bool present, std::chrono::milliseconds timeout) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace sim
