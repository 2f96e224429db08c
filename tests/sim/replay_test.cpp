/*
 * Checks how sim::ReplayDevice turns a recording into replies, without a socket or a child
 * process. Tests build bytes with PcapngBuilder, which ReadPcapng and RecordingOf turn into a
 * Recording; the device takes it together with a speed. The device keeps its place in the
 * recording, so Handle must get the commands in recorded order, and tests that start from Opened()
 * send ID and MN before their own. The last tests check which options and files sim::LoadReplay
 * accepts.
 */
#include "sim/replay.h"

#include "sim/device.h"
#include "tests/sim/support/pcapng_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
using Kind = sim::RecordedAnswer::Kind;

// Built from two characters because in the literal "\x060" the hex escape would swallow the 0 and
// give a single byte.
const std::string kOk = std::string{'\x06', '0'};
const char kPath[] = "open path=/dev/bus/usb/001/002";
const char kClose[] = "close path=/dev/bus/usb/001/002";

// Goes through the file format's bytes, so the reader is exercised along with the device.
std::shared_ptr<const sim::Recording> RecordingOf(const PcapngBuilder& b) {
  return std::make_shared<sim::Recording>(sim::RecordingOf(sim::ReadPcapng(b.bytes())));
}

// The start every recording here shares: opened at 1 s, ID and MN answered.
PcapngBuilder Opened() {
  // Times are in microseconds. The builder is returned by value, so each test can add its own
  // events after 1'201'000.
  PcapngBuilder b;
  b.Event(kPath, 1'000'000);
  b.Command("ID", 1'100'000).Answer(kOk, 1'100'500).Answer("ID00,RV-38T/LM 01", 1'101'000);
  b.Command("MN", 1'200'000).Answer(kOk, 1'200'500).Answer("MN00,RV-38T/LM", 1'201'000);
  return b;
}

TEST(Replay, AnswersEachRecordedCommandWithItsRecordedPackets) {
  sim::ReplayDevice device(RecordingOf(Opened()), 1);
  const sim::Reply id = device.Handle("ID");
  EXPECT_EQ(id.packets, (std::vector<std::string>{kOk, "ID00,RV-38T/LM 01"}));
  EXPECT_EQ(id.delay, 0ms);
  EXPECT_FALSE(id.restart);
  EXPECT_FALSE(id.close);
  EXPECT_EQ(id.problem, "");
  EXPECT_EQ(id.event, "");
  const sim::Reply mn = device.Handle("MN");
  EXPECT_EQ(mn.packets, (std::vector<std::string>{kOk, "MN00,RV-38T/LM"}));
  // The event comes with the reply to the last recorded command, not with the first command after
  // it.
  EXPECT_EQ(mn.event, "replay: the last recorded command (2) answered");
  EXPECT_EQ(device.Played(), 2u);
  EXPECT_FALSE(device.Diverged());
}

TEST(Replay, ATimedOutAnswerSendsNothingAndALaterOneComesAsLateAsRecorded) {
  PcapngBuilder b = Opened();
  // FV0's acknowledge came, its response timed out; SN's acknowledge timed
  // out, then the tool read again and got both 3.2 s after the command.
  b.Command("FV0", 2'000'000).Answer(kOk, 2'000'500).Answer("", 4'000'000, -110);
  b.Command("SN", 5'000'000)
      .Answer("", 7'000'000, -110)
      .Answer(kOk, 8'200'000)
      .Answer("SN00,SIM000001", 8'200'100);
  sim::ReplayDevice device(RecordingOf(b), 100);
  device.Handle("ID");
  device.Handle("MN");
  const sim::Reply fv = device.Handle("FV0");
  EXPECT_EQ(fv.packets, std::vector<std::string>{kOk});
  // Nothing follows the time-out, so there is no packet to delay.
  EXPECT_EQ(fv.delay, 0ms);
  const sim::Reply sn = device.Handle("SN");
  EXPECT_EQ(sn.packets, (std::vector<std::string>{kOk, "SN00,SIM000001"}));
  // The tool's own waits do not scale with the replay's speed.
  EXPECT_EQ(sn.delayBefore, 0u);
  // From the command at 5'000'000 to the acknowledge at 8'200'000. Divided by the speed of 100 it
  // would be 32 ms.
  EXPECT_EQ(sn.delay, 3200ms);
}

TEST(Replay, TimeStampsThatGoBackwardsGiveNoNegativeWait) {
  PcapngBuilder b = Opened();
  // The acknowledge is stamped 1 s before its command, which would make a wait of -1 s; it counts
  // as 0.
  b.Command("SN", 5'000'000).Answer("", 7'000'000, -110).Answer(kOk, 4'000'000);
  b.Command("DD", 6'000'000).Answer(kOk, 6'000'100).Answer("DD00,", 6'000'200).Event(kClose, 6'000'300);
  // The scanner is opened again at 1 ms, long before DD at 6 s. It still comes back, with no
  // delay.
  b.Event(kPath, 1'000);
  sim::ReplayDevice device(RecordingOf(b), 1);
  device.Handle("ID");
  device.Handle("MN");
  const sim::Reply sn = device.Handle("SN");
  EXPECT_EQ(sn.packets, std::vector<std::string>{kOk});
  EXPECT_EQ(sn.delay, 0ms);
  const sim::Reply dd = device.Handle("DD");
  EXPECT_EQ(dd.comeBack, sim::ComeBack::kAfterDelay);
  EXPECT_EQ(dd.comeBackDelay, 0ms);
}

// One recorded restart, the speed it is replayed at and what the reply must say about the return.
struct AbsenceCase {
  const char* name;
  double speed;
  std::optional<std::int64_t> reopenUs; // the next open after the restart; none: never
  sim::ComeBack comeBack;
  std::chrono::milliseconds delay;
};

TEST(Replay, TheScannerRestartsAfterTheRestartCommandAndComesBackAsRecordedDividedBySpeed) {
  // DD's response is at 3'000'500, so an open at 9'000'500 means 6 s away: 600 ms at speed 10 and
  // 12 s at speed 0.5. An open 1 microsecond after the response, at speed 1000, rounds up to 1 ms
  // and not down to 0.
  const AbsenceCase cases[] = {
      {"as recorded", 1, 9'000'500, sim::ComeBack::kAfterDelay, 6000ms},
      {"ten times faster", 10, 9'000'500, sim::ComeBack::kAfterDelay, 600ms},
      {"half as fast", 0.5, 9'000'500, sim::ComeBack::kAfterDelay, 12000ms},
      {"a thousand times faster, rounded up", 1000, 3'000'501, sim::ComeBack::kAfterDelay, 1ms},
      {"never opened again", 1, std::nullopt, sim::ComeBack::kNever, 0ms},
  };
  for (const AbsenceCase& c : cases) {
    PcapngBuilder b = Opened();
    b.Command("DD", 3'000'000).Answer(kOk, 3'000'200).Answer("DD00,", 3'000'500);
    b.Event(kClose, 3'001'000);
    // A failed open is not a return. If it counted, the first case would give about 2 s instead of
    // 6 s.
    b.Event("open-failed path=/dev/bus/usb/001/003 status=5", 5'000'000);
    if (c.reopenUs) {
      // The path differs from the one before the restart, and this still counts as the scanner
      // coming back.
      b.Event("open path=/dev/bus/usb/001/004", *c.reopenUs);
      b.Command("FV0", *c.reopenUs + 100)
          .Answer(kOk, *c.reopenUs + 200)
          .Answer("FV00,V16 ,0101", *c.reopenUs + 300);
    } else {
      // The recording ends without another open, which gives kNever.
      b.Event("end reason=not-back exit=5", 60'000'000);
    }
    sim::ReplayDevice device(RecordingOf(b), c.speed);
    device.Handle("ID");
    device.Handle("MN");
    const sim::Reply dd = device.Handle("DD");
    EXPECT_EQ(dd.packets, (std::vector<std::string>{kOk, "DD00,"})) << c.name;
    EXPECT_TRUE(dd.restart) << c.name;
    EXPECT_EQ(dd.comeBack, c.comeBack) << c.name;
    EXPECT_EQ(dd.comeBackDelay, c.delay) << c.name;
    // The device goes on after the restart with the next recorded command.
    if (c.reopenUs) {
      EXPECT_EQ(device.Handle("FV0").packets.size(), 2u) << c.name;
    }
  }
}

TEST(Replay, ClosingWithoutARestartCommandLeavesTheScannerThere) {
  PcapngBuilder b = Opened();
  // The tool closes and opens again after MN, which is no restart command, so the reply to MN must
  // not send the scanner away.
  b.Event(kClose, 1'300'000).Event(kPath, 1'400'000);
  b.Command("FV0", 1'500'000).Answer(kOk, 1'500'100).Answer("FV00,V15 ,D1A2", 1'500'200);
  sim::ReplayDevice device(RecordingOf(b), 1);
  device.Handle("ID");
  EXPECT_FALSE(device.Handle("MN").restart);
  EXPECT_EQ(device.Handle("FV0").packets.size(), 2u);
}

TEST(Replay, AnUnplugMidDownloadEndsTheAnswersThereAndTheScannerGoes) {
  PcapngBuilder b = Opened();
  b.Command("PD0", 2'000'000).Answer(kOk, 2'000'100).Answer("PD00,", 2'000'200);
  b.Command("FDS00600004844521B\r", 2'100'000).Answer(kOk, 2'100'100).Answer("FD00,", 2'100'200);
  // Status -19 is on the answer, not on the command: the scanner took the command and vanished
  // before answering. The command is therefore still expected, and its reply carries the restart.
  b.Command("FDS1130000000102\r", 2'200'000).Answer("", 2'200'100, -19);
  b.Event(kClose, 2'200'300);
  b.Event("open path=/dev/bus/usb/001/003", 4'200'100);
  b.Command("ID", 4'300'000).Answer(kOk, 4'300'100).Answer("ID00,RV-38T/LM 01", 4'300'200);
  sim::ReplayDevice device(RecordingOf(b), 2);
  // The commands before the unplug are answered as usual; none may announce the restart early.
  for (const char* c : {"ID", "MN", "PD0", "FDS00600004844521B\r"}) {
    EXPECT_FALSE(device.Handle(c).restart) << c;
  }
  const sim::Reply gone = device.Handle("FDS1130000000102\r");
  EXPECT_TRUE(gone.packets.empty());
  EXPECT_TRUE(gone.restart);
  EXPECT_EQ(gone.comeBack, sim::ComeBack::kAfterDelay);
  // Away from the failed answer at 2'200'100 to the open at 4'200'100, which is 2 s, halved by the
  // speed of 2.
  EXPECT_EQ(gone.comeBackDelay, 1000ms);
  EXPECT_EQ(device.Handle("ID").packets.size(), 2u);
}

TEST(Replay, ACommandThatFoundTheScannerGoneIsNotExpectedAndTheOneBeforeLeaves) {
  PcapngBuilder b = Opened();
  b.Command("PD0", 2'000'000).Answer(kOk, 2'000'100).Answer("PD00,", 2'000'200);
  // Here -19 is the status of the command itself: it never reached the scanner, so the replay
  // leaves it out. PD0 becomes the last command and its reply takes the scanner away.
  b.Command("FDS1130000000102\r", 2'100'000, -19);
  b.Event(kClose, 2'100'100);
  sim::ReplayDevice device(RecordingOf(b), 1);
  device.Handle("ID");
  device.Handle("MN");
  const sim::Reply pd = device.Handle("PD0");
  EXPECT_EQ(pd.packets.size(), 2u);
  EXPECT_TRUE(pd.restart);
  // No open follows the close.
  EXPECT_EQ(pd.comeBack, sim::ComeBack::kNever);
  // Whatever comes now is past what the scanner took.
  EXPECT_NE(device.Handle("FDS1130000000102\r").problem.find("past the recording's end"), std::string::npos);
}

TEST(Replay, AFailedAnswerHaltsTheEndpoint) {
  PcapngBuilder b = Opened();
  // Status -71 is an error other than a time-out. The acknowledge before it is still sent, then
  // the reply asks for a stall and a close.
  b.Command("FV1", 2'000'000).Answer(kOk, 2'000'100).Answer("", 2'000'200, -71);
  sim::ReplayDevice device(RecordingOf(b), 1);
  device.Handle("ID");
  device.Handle("MN");
  const sim::Reply fv = device.Handle("FV1");
  EXPECT_EQ(fv.packets, std::vector<std::string>{kOk});
  EXPECT_TRUE(fv.stall);
  EXPECT_TRUE(fv.close);
}

TEST(Replay, TheFirstDifferentCommandIsToldWithBothBytesAndNothingMoreIsAnswered) {
  sim::ReplayDevice device(RecordingOf(Opened()), 1);
  device.Handle("ID");
  // The second recorded command is MN. The control bytes must show up escaped in the message, so
  // that it stays readable on one line.
  const sim::Reply other = device.Handle("FD\x01\r");
  EXPECT_TRUE(other.packets.empty());
  EXPECT_EQ(other.problem, "replay: command 2 differs from the recording: expected \"MN\", received "
                           "\"FD\\x01\\r\"; answering nothing more");
  EXPECT_TRUE(device.Diverged());
  // Not even the recorded command, nor once more the same: the scanner is silent.
  for (const char* c : {"MN", "FD\x01\r"}) {
    // The problem is told once; later replies are empty in every respect, even for the command
    // that was expected.
    const sim::Reply r = device.Handle(c);
    EXPECT_TRUE(r.packets.empty()) << c;
    EXPECT_EQ(r.problem, "") << c;
    EXPECT_FALSE(r.restart || r.close || r.stall) << c;
  }
}

TEST(Replay, ACommandPastTheEndIsToldAndLongBytesAreCutToSixtyFour) {
  sim::ReplayDevice device(RecordingOf(Opened()), 1);
  device.Handle("ID");
  device.Handle("MN");
  // 102 bytes in all. The message shows the first 64, which are "FD" and 62 times "A", and then
  // the full length.
  const std::string longCommand = "FD" + std::string(100, 'A');
  const sim::Reply r = device.Handle(longCommand);
  EXPECT_TRUE(r.packets.empty());
  EXPECT_EQ(r.problem, "replay: command 3 is past the recording's end, received \"FD" + std::string(62, 'A') +
                           "... (102 bytes)\"; answering nothing more");
}

TEST(Replay, ACutRecordingPlaysUpToWhereItWasCutAndSaysWhere) {
  PcapngBuilder b = Opened();
  b.Command("PD0", 2'000'000).Answer(kOk, 2'000'100).Answer("PD00,", 2'000'200);
  std::string bytes = b.bytes();
  // Ten bytes less cuts into the last block, PD0's response; the command and its acknowledge stay
  // whole.
  bytes.resize(bytes.size() - 10); // killed while writing PD's response
  const auto recording = std::make_shared<sim::Recording>(sim::RecordingOf(sim::ReadPcapng(bytes)));
  // ASSERT, since the next line reads the first note.
  ASSERT_EQ(recording->notes.size(), 1u);
  EXPECT_NE(recording->notes[0].find("cut short"), std::string::npos);
  sim::ReplayDevice device(recording, 1);
  device.Handle("ID");
  device.Handle("MN");
  EXPECT_EQ(device.Handle("PD0").packets, std::vector<std::string>{kOk});
  // PD0 was the last command that could be read, so anything after it is past the end.
  EXPECT_FALSE(device.Handle("FDS00600004844521B\r").problem.empty());
}

class ReplayLoad : public ::testing::Test {
protected:
  // Removed from the tests' way with the fixture: every test gets its own folder for its
  // recordings.
  TempDir dir_;
};

TEST_F(ReplayLoad, RefusesAnswerShapingOptionsAndFilesWithoutCommands) {
  const std::string good = dir_ / "good.pcapng";
  Opened().Write(good);
  const std::string empty = dir_ / "empty.pcapng";
  // A readable recording with an event but no command, as opposed to a missing file.
  PcapngBuilder().Event(kPath, 1).Write(empty);
  // shape sets the options under test, and error is a part of the expected message, not all of it.
  struct Case {
    const char* name;
    std::function<void(sim::Options&)> shape;
    const char* error; // empty: loads
  };
  const Case cases[] = {
      {"plain", [&](sim::Options& o) { o.replayPath = good; }, ""},
      {"with a log and a speed",
       [&](sim::Options& o) {
         o.replayPath = good;
         o.replaySpeed = 50;
         o.logPath = "x";
       },
       ""},
      {"a fault",
       [&](sim::Options& o) {
         o.replayPath = good;
         // A default-made fault is enough: having one at all is what clashes with a replay.
         o.faults.push_back({});
       },
       "--fault cannot go with --replay"},
      {"a serial",
       [&](sim::Options& o) {
         o.replayPath = good;
         o.serial = "123456789";
       },
       "--serial cannot go with --replay"},
      {"a restart time",
       [&](sim::Options& o) {
         o.replayPath = good;
         o.restartDelay = 10ms;
       },
       "--restart-ms cannot go with --replay"},
      {"a speed alone", [&](sim::Options& o) { o.replaySpeed = 2; }, "--replay-speed needs --replay"},
      {"no command", [&](sim::Options& o) { o.replayPath = empty; }, "no command in the recording"},
      {"no file", [&](sim::Options& o) { o.replayPath = dir_ / "missing.pcapng"; }, "cannot read"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh options, so nothing set by an earlier case carries over.
    sim::Options o;
    c.shape(o);
    std::vector<std::string> summary;
    std::string error;
    const bool ok = sim::LoadReplay(o, &summary, &error);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
      // Success also means that the recording was stored in the options, where the simulator finds
      // it.
      EXPECT_NE(o.replay, nullptr) << c.name;
      // ASSERT, because the next line reads the first summary line. The two commands are the ID
      // and MN of Opened().
      ASSERT_FALSE(summary.empty()) << c.name;
      EXPECT_NE(summary[0].find("2 commands, 0 times away"), std::string::npos) << summary[0];
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

} // namespace
} // namespace tq::test
