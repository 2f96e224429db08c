#pragma once

#include "sim/flash.h"
#include "sim/options.h"
#include "sim/simulator.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The scanner's behaviour without any socket: a command in, the packets to
// answer with out. Not thread-safe; the simulator holds a lock around it.
namespace sim {

class ReplayDevice;

// When a scanner that went away comes back.
enum class ComeBack {
  kAsOptions,  // as Options::restart and restartDelay say
  kAfterDelay, // after Reply::comeBackDelay (a replay's recorded absence)
  kNever,
};

struct Reply {
  std::vector<std::string> packets;
  // The per-line delay goes before this packet (packets.size(): none).
  std::size_t delayBefore = 0;
  std::chrono::milliseconds delay{0};
  bool close = false;   // close the connection after the packets
  bool restart = false; // remove the socket first, send, close, come back later
  bool stall = false;   // after the packets the IN endpoint halts (a socket closes)
  std::string event;    // something worth telling the operator, or empty
  // With restart: when the scanner comes back.
  ComeBack comeBack = ComeBack::kAsOptions;
  std::chrono::milliseconds comeBackDelay{0};
  // Something gone wrong that the operator must see (a replay's divergence):
  // told on standard error and written to the command log too.
  std::string problem;
};

// How long after a restart the scanner comes back; nothing for never (or
// only when told, RestartPolicy::kManual).
std::optional<std::chrono::milliseconds> ComeBackAfter(const Reply& reply, const Options& options);

class Device {
public:
  // Plays Options::replay when there is one.
  explicit Device(const Options& options);
  ~Device();

  Reply Handle(std::string_view command);
  // The connection ended: an open download is abandoned.
  void ConnectionClosed();

  DeviceState State() const { return state_; }
  const Flash& FlashOf(int firmware) const { return flash_[firmware - 1]; }
  const std::vector<std::string>& Commands() const { return commands_; }
  int FdLinesAccepted() const { return session_.accepted; }
  int Restarts() const { return restarts_; }

private:
  struct Answer {
    std::string ack;
    std::string response; // empty: none
    bool restart = false;
    std::string event;
  };
  struct Session {
    int firmware = 0; // 1 or 2 while a download is open, else 0
    int received = 0; // FD commands received in this download
    int accepted = 0; // FD lines written
  };

  const Fault* MatchFault(std::string_view command, int fdLine) const;
  Answer AnswerOrRefuse(std::string_view command, const Fault* fault);
  void Spoil(const Fault& fault, Answer& answer, Reply& reply);
  void Pack(const Answer& answer, bool isFd, Reply& reply) const;
  Answer Execute(std::string_view command);
  Answer FlashLine(std::string_view command);
  Answer FinishDownload(std::string_view command);

  const Options& options_;
  DeviceState state_;
  std::array<Flash, 2> flash_;
  Session session_;
  std::vector<std::string> commands_;
  int restarts_ = 0;
  std::unique_ptr<ReplayDevice> replay_;
};

} // namespace sim
