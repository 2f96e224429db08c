// The simulator serving a recording over its socket.
#include "sim/replay.h"

#include "tests/sim/support/fixture.h"
#include "tests/sim/support/pcapng_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tq::test {
namespace {

using namespace std::chrono_literals;

const char kOpen[] = "open path=/tmp/run/devices/usb#vid_1a2b&pid_3005#sim";
const char kClose[] = "close path=/tmp/run/devices/usb#vid_1a2b&pid_3005#sim";

// Asked ID, downloaded nothing but DD, away for 40 s, then asked FV0.
PcapngBuilder RestartRecording() {
  // Times are in microseconds. The order of the calls is the order in the recording.
  PcapngBuilder b;
  b.Event(kOpen, 1'000'000);
  b.Command("ID", 1'100'000).Answer(kAck, 1'100'100).Answer("ID00,RECORDED SCANNER", 1'100'200);
  b.Command("DD", 2'000'000).Answer(kAck, 2'000'100).Answer("DD00,", 2'000'200);
  b.Event(kClose, 2'000'300);
  // Exactly 40 s after DD's response at 2'000'200, from which the time away is counted.
  b.Event(kOpen, 42'000'200);
  b.Command("FV0", 42'100'000).Answer(kAck, 42'100'100).Answer("FV00,V16 ,0F3A", 42'100'200);
  return b;
}

class ReplaySimulatorTest : public SimulatorTest {
protected:
  // The recording, at that speed, with a command log and the problems told.
  sim::Options Replaying(const PcapngBuilder& b, double speed) {
    const std::string path = dir_ / "recording.pcapng";
    b.Write(path);
    sim::Options o;
    o.replayPath = path;
    o.replaySpeed = speed;
    o.logPath = dir_ / "commands.log";
    // lock_ guards both lists because the simulator may call these from its own thread while the
    // test reads them.
    o.onEvent = [this](const std::string& e) {
      std::lock_guard g(lock_);
      events_.push_back(e);
    };
    o.onProblem = [this](const std::string& p) {
      std::lock_guard g(lock_);
      problems_.push_back(p);
    };
    std::vector<std::string> summary;
    std::string error;
    // EXPECT, not ASSERT: ASSERT needs a function that returns void. A failed load is reported and
    // the options are still returned.
    EXPECT_TRUE(sim::LoadReplay(o, &summary, &error)) << error;
    return o;
  }

  // Looks for the exact text among all events so far and does not wait, so the event must have
  // been told before the call.
  bool Told(const std::string& event) {
    std::lock_guard g(lock_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }

  // Returns a copy made under the lock, which the caller can compare while more problems arrive.
  std::vector<std::string> Problems() {
    std::lock_guard g(lock_);
    return problems_;
  }

  // Reads the file as it is now, with the simulator still running.
  std::string Log() {
    std::ifstream in(dir_ / "commands.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::mutex lock_;
  std::vector<std::string> problems_;
  std::vector<std::string> events_;
};

TEST_F(ReplaySimulatorTest, PlaysTheAnswersGoesAtTheRestartAndComesBackAfterTheRecordedTimeBySpeed) {
  // 40 s away at speed 4000: 10 ms.
  StartAndConnect(Replaying(RestartRecording(), 4000));
  EXPECT_EQ(client_.Exchange("ID"), (std::vector<std::string>{kAck, "ID00,RECORDED SCANNER"}));
  EXPECT_EQ(client_.Exchange("DD"), (std::vector<std::string>{kAck, "DD00,"}));
  // DD is the restart command: after its answers the simulator ends the connection.
  EXPECT_TRUE(client_.PeerClosed());
  EXPECT_TRUE(Told("restarting, back in 10 ms"));
  // The old connection is dead, so the client closes it and connects anew once the scanner is
  // present. The replay then goes on with FV0 and does not start over at ID.
  client_.Close();
  ASSERT_TRUE(sim_->WaitForPresent(true, 10s));
  ASSERT_TRUE(client_.Connect(sim_->SocketPath()));
  EXPECT_EQ(client_.Exchange("FV0"), (std::vector<std::string>{kAck, "FV00,V16 ,0F3A"}));
  EXPECT_TRUE(Problems().empty());
}

TEST_F(ReplaySimulatorTest, ARecordingNeverOpenedAgainLeavesTheScannerAway) {
  PcapngBuilder b;
  b.Event(kOpen, 1'000'000);
  b.Command("DD", 2'000'000).Answer(kAck, 2'000'100).Answer("DD00,", 2'000'200);
  // The recording ends with no further open, so there is no time to come back after.
  b.Event(kClose, 2'000'300).Event("end reason=not-back exit=5", 90'000'000);
  StartAndConnect(Replaying(b, 1000));
  EXPECT_EQ(client_.Exchange("DD"), (std::vector<std::string>{kAck, "DD00,"}));
  // The restart is told before the connection ends.
  EXPECT_TRUE(client_.PeerClosed());
  EXPECT_FALSE(sim_->Present());
  EXPECT_TRUE(Told("restarting, not coming back by itself"));
}

TEST_F(ReplaySimulatorTest, ADivergenceIsToldInTheLogAndToTheOperatorAndTheScannerFallsSilent) {
  StartAndConnect(Replaying(RestartRecording(), 1));
  EXPECT_EQ(client_.Exchange("ID").size(), 2u);
  ASSERT_TRUE(client_.Send("PD0"));
  ASSERT_TRUE(client_.Send("DD"));
  // Unanswered commands count too. Waiting for all three makes sure that PD0 and DD were handled
  // before the silence is checked.
  ASSERT_TRUE(sim_->WaitForCommands(3, 10s));
  // Answers would be queued by now; none came, and the scanner stays.
  EXPECT_EQ(client_.Receive(0ms), std::nullopt);
  EXPECT_TRUE(sim_->Present());
  // ID was command 1, so the recording expects DD where PD0 came.
  const std::string told = "replay: command 2 differs from the recording: expected \"DD\", received \"PD0\"; "
                           "answering nothing more";
  // Exactly one problem: DD, sent after the difference, is not reported again.
  EXPECT_EQ(Problems(), std::vector<std::string>{told});
  // Commands are still logged after the difference, and the "#" line stands right after the one
  // that caused it.
  EXPECT_EQ(Log(), "1 ID\n2 PD0\n# " + told + "\n3 DD\n");
}

} // namespace
} // namespace tq::test
