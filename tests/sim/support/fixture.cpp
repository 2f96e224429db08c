/*
 * Starts a simulator, connects the client and walks both through a download and the return after
 * it. Tests share sim_ and client_, so ComeBackAndReconnect belongs after a Download that has
 * reached DD.
 */
#include "tests/sim/support/fixture.h"

namespace tq::test {

sim::Options SimulatorTest::ManualRestart() {
  sim::Options o;
  o.restart = sim::RestartPolicy::kManual;
  return o;
}

void SimulatorTest::StartAndConnect(const sim::Options& options) {
  sim_ = std::make_unique<sim::Simulator>(options);
  std::string error;
  ASSERT_TRUE(sim_->Start(&error)) << error;
  ASSERT_TRUE(client_.Connect(sim_->SocketPath())) << sim_->SocketPath();
}

std::vector<std::string> SimulatorTest::Download(int firmware, const std::vector<std::string>& lines) {
  const std::string pd = firmware == 1 ? "PD0" : "PD1";
  EXPECT_EQ(client_.Exchange(pd), (std::vector<std::string>{kAck, pd.substr(0, 2) + "00,"}));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto packets = client_.Exchange(FdCommand(lines[i]));
    // Stops at the first line not accepted; the empty result then also fails a caller that expects
    // the DD answer.
    if (packets != std::vector<std::string>{kAck, "FD00,"}) {
      ADD_FAILURE() << "line " << i + 1 << " " << lines[i] << " not accepted";
      return {};
    }
  }
  return client_.Exchange("DD");
}

void SimulatorTest::ComeBackAndReconnect() {
  ASSERT_TRUE(client_.PeerClosed());
  client_.Close();
  ASSERT_TRUE(sim_->ComeBackNow());
  ASSERT_TRUE(client_.Connect(sim_->SocketPath()));
}

void SimulatorTest::TearDown() {
  // Client and scanner go before the base class's TearDown, as the socket lives in its runtime
  // folder.
  client_.Close();
  sim_.reset();
  RuntimeDirTest::TearDown();
}

} // namespace tq::test
