#pragma once

#include "sim/simulator.h"
#include "tests/sim/support/client.h"
#include "tests/sim/support/image.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace tq::test {

inline const std::string kAck = std::string{'\x06', '0'};

inline std::string Nak(char kind) {
  return std::string{'\x15', kind};
}

// A simulated scanner in the test's own runtime folder and a client for it.
class SimulatorTest : public RuntimeDirTest {
public:
  // Restarts wait for ComeBackNow unless the test says otherwise.
  static sim::Options ManualRestart();

protected:
  // Starts the scanner and connects the client; fails the test otherwise.
  void StartAndConnect(const sim::Options& options = ManualRestart());
  // PD, one FD per line (each expected to be acknowledged and answered "00"),
  // then DD; returns the packets answering DD.
  std::vector<std::string> Download(int firmware, const std::vector<std::string>& lines);
  // Brings the scanner back after a download and reconnects the client.
  void ComeBackAndReconnect();

  void TearDown() override;

  std::unique_ptr<sim::Simulator> sim_;
  SeqPacketClient client_;
};

} // namespace tq::test
