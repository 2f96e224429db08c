/*
 * Runs the simulator with faults configured and checks, as a connected client, how each one alters
 * an answer and what the scanner has or has not done by then. WithFaults turns fault texts into
 * options, the fixture starts the simulator with them, and AnswerTo collects a command's packets
 * without waiting for a timeout. The later tests follow downloads (PD, FD lines, DD, restart) and
 * compare flash, counters and the version answer. Tests that loop over faults close the client and
 * drop the simulator before the next start, so no count or open download carries over.
 */
#include "sim/flash.h"
#include "sim/simulator.h"
#include "tests/sim/support/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tq::test {
namespace {

using namespace std::chrono_literals;

// The faults keep the order of the list, which matters because the first one that matches a
// command decides. Parsing is checked with EXPECT since gtest's ASSERT macros work only in
// functions returning void.
sim::Options WithFaults(std::initializer_list<const char*> faults) {
  sim::Options o = SimulatorTest::ManualRestart();
  for (const char* text : faults) {
    sim::Fault f;
    std::string error;
    EXPECT_TRUE(sim::ParseFault(text, &f, &error)) << error;
    o.faults.push_back(f);
  }
  return o;
}

class FaultTest : public SimulatorTest {
protected:
  // Sends the command, then "DI", and returns every packet before DI's
  // answer: what the command got, with no waiting for silence.
  std::vector<std::string> AnswerTo(const std::string& command) {
    std::vector<std::string> packets;
    EXPECT_TRUE(client_.Send(command));
    EXPECT_TRUE(client_.Send("DI"));
    // At most ten packets are read, so a DI answer that does not come in its plain form cannot
    // keep the loop running.
    for (int i = 0; i < 10; ++i) {
      auto p = client_.Receive();
      if (!p) {
        ADD_FAILURE() << "no answer to DI";
        break;
      }
      // The packet just before DI00,0 is DI's own acknowledge. For SN with nak:3 the client gets
      // NAK 3, ACK, DI00,0, and NAK 3 remains; with no-ack it gets ACK, DI00,0, and nothing
      // remains. This holds only while the fault does not match DI itself.
      if (*p == "DI00,0") {
        EXPECT_FALSE(packets.empty());
        packets.pop_back(); // DI's acknowledge
        break;
      }
      packets.push_back(*p);
    }
    return packets;
  }
};

struct SpoilCase {
  const char* fault;
  std::vector<std::string> packets;
};

TEST_F(FaultTest, EachActionSpoilsTheAnswerAsNamed) {
  const std::string sn = "SN00,SIM000001";
  const SpoilCase cases[] = {
      {"nak:3@name:SN", {Nak('3')}},
      {"nak:9@name:SN", {Nak('9')}},
      {"error:J1@name:SN", {kAck, "SNJ1,"}},
      {"no-ack@name:SN", {}},
      {"no-response@name:SN", {kAck}},
      {"short-ack@name:SN", {"\x06", sn}},
      {"short-response@name:SN", {kAck, "SN00"}},
      {"garbled@name:SN", {kAck, "SN????????????"}},
      {"wrong-echo@name:SN", {kAck, "sn00,SIM000001"}},
      {"duplicate@name:SN", {kAck, sn, kAck, sn}},
  };
  // MN goes over the same connection after SN to show that the fault spoiled one command and left
  // no stray packets behind.
  for (const auto& c : cases) {
    StartAndConnect(WithFaults({c.fault}));
    EXPECT_EQ(AnswerTo("SN"), c.packets) << c.fault;
    EXPECT_EQ(AnswerTo("MN"), (std::vector<std::string>{kAck, "MN00,RV-38T/LM"})) << c.fault;
    client_.Close();
    sim_.reset();
  }
}

TEST_F(FaultTest, NameMatchesTheCommandsBeginning) {
  // FV is a prefix here, so FV0 and FV1 both match while HV does not. The error answer echoes the
  // two command letters without the digit.
  StartAndConnect(WithFaults({"error:Q1@name:FV"}));
  EXPECT_EQ(AnswerTo("FV0"), (std::vector<std::string>{kAck, "FVQ1,"}));
  EXPECT_EQ(AnswerTo("FV1"), (std::vector<std::string>{kAck, "FVQ1,"}));
  EXPECT_EQ(AnswerTo("HV"), (std::vector<std::string>{kAck, "HV00,A01"}));
}

TEST_F(FaultTest, CommandNumberCountsSinceStartAcrossConnections) {
  // ID is command 1, MN on the second connection is 2 and SN is 3; a count restarted by the
  // reconnect would leave SN unspoiled. AnswerTo's DI is the fourth, and the second SN, the fifth,
  // is answered normally.
  StartAndConnect(WithFaults({"nak:1@cmd:3"}));
  EXPECT_EQ(client_.Exchange("ID").size(), 2u);
  client_.Close();
  ASSERT_TRUE(client_.Connect(sim_->SocketPath()));
  EXPECT_EQ(client_.Exchange("MN").size(), 2u);
  EXPECT_EQ(AnswerTo("SN"), std::vector<std::string>{Nak('1')}); // third command
  EXPECT_EQ(AnswerTo("SN"), (std::vector<std::string>{kAck, "SN00,SIM000001"}));
}

TEST_F(FaultTest, LineNumberCountsWithinEachDownload) {
  StartAndConnect(WithFaults({"error:Q1@line:2"}));
  const std::string line = FdCommand(MakeRecord(2, 0x10, {1}));
  ASSERT_TRUE(client_.Send(line)); // outside a download: not a line
  ASSERT_EQ(client_.Receive(), Nak('1'));
  for (int download = 0; download < 2; ++download) {
    ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
    EXPECT_EQ(client_.Exchange(line)[1], "FD00,");
    EXPECT_EQ(client_.Exchange(line)[1], "FDQ1,");
    EXPECT_EQ(client_.Exchange(line)[1], "FD00,");
  }
}

TEST_F(FaultTest, FirstMatchingFaultDecides) {
  // MN matches both faults and gets the NAK of the first alone. HV's acknowledge must come right
  // after it, so a doubled NAK would shift the four packets collected below.
  StartAndConnect(WithFaults({"nak:2@name:MN", "duplicate@all"}));
  ASSERT_TRUE(client_.Send("MN"));
  EXPECT_EQ(client_.Receive(), Nak('2'));
  ASSERT_TRUE(client_.Send("HV"));
  std::vector<std::string> packets;
  for (int i = 0; i < 4; ++i) {
    packets.push_back(client_.Receive().value_or("(none)"));
  }
  EXPECT_EQ(packets, (std::vector<std::string>{kAck, "HV00,A01", kAck, "HV00,A01"}));
}

// These faults stop a command before it takes effect, unlike no-response, duplicate and wrong-echo
// on DD, which spoil just the answer. NAK 1 to the FD line shows the state, since that is the
// reply to a line outside a download.
TEST_F(FaultTest, RefusedOrFailedCommandsAreNotExecuted) {
  const SpoilCase cases[] = {
      {"nak:2@name:PD", {Nak('2')}},
      {"error:J1@name:PD", {kAck, "PDJ1,"}},
      {"no-ack@name:PD", {}},
  };
  for (const auto& c : cases) {
    StartAndConnect(WithFaults({c.fault}));
    EXPECT_EQ(AnswerTo("PD0"), c.packets) << c.fault;
    // No download was opened.
    EXPECT_EQ(AnswerTo(FdCommand("S804000000FB")), std::vector<std::string>{Nak('1')}) << c.fault;
    client_.Close();
    sim_.reset();
  }
}

TEST_F(FaultTest, DeviceErrorOnALineLeavesItUnwritten) {
  StartAndConnect(WithFaults({"error:Q1@line:3"}));
  const auto image = MakeImage("V16 ", {{0x400, 0x100}});
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  // The fault numbers lines from 1 and i starts at 0, so line:3 hits i == 2. That line is not sent
  // again, and DD is accepted all the same.
  for (std::size_t i = 0; i < image.lines.size(); ++i) {
    EXPECT_EQ(client_.Exchange(FdCommand(image.lines[i]))[1], i == 2 ? "FDQ1," : "FD00,") << i;
  }
  EXPECT_EQ(client_.Exchange("DD")[1], "DD00,");
  // Flash(1) is what PD0 downloads into: the commands number the firmware from 0, Flash and
  // Download from 1.
  EXPECT_NE(sim_->Flash(1), image.flash);
  EXPECT_EQ(sim_->FdLinesAccepted(), static_cast<int>(image.lines.size()) - 1);
  ComeBackAndReconnect();
  EXPECT_NE(client_.Exchange("FV0")[1], "FV00,V16 ," + sim::SumText(image.sum));
}

TEST_F(FaultTest, SpoiledAnswerToDdStillRestarts) {
  for (const char* fault : {"no-response@name:DD", "duplicate@name:DD", "wrong-echo@name:DD"}) {
    StartAndConnect(WithFaults({fault}));
    const auto image = MakeImage("V16 ", {});
    ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
    for (const auto& line : image.lines) {
      ASSERT_EQ(client_.Exchange(FdCommand(line))[1], "FD00,");
    }
    ASSERT_TRUE(client_.Send("DD"));
    EXPECT_EQ(client_.Receive(), kAck) << fault;
    // The restart does not depend on the rest of the answer: the scanner is gone by the time the
    // client has the acknowledge.
    EXPECT_FALSE(sim_->Present()) << fault;
    ComeBackAndReconnect(); // skips what else DD got
    EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V16 ," + sim::SumText(image.sum)) << fault;
    client_.Close();
    sim_.reset();
  }
}

TEST_F(FaultTest, DisconnectAfterALineAbandonsTheDownload) {
  sim::Options o = ManualRestart();
  ASSERT_TRUE(sim::ApplyOption(o, "disconnect-after-line", "2", nullptr));
  StartAndConnect(o);
  const auto image = MakeImage("V16 ", {{0x400, 0x100}});
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  EXPECT_EQ(client_.Exchange(FdCommand(image.lines[0]))[1], "FD00,");
  EXPECT_EQ(client_.Exchange(FdCommand(image.lines[1])), (std::vector<std::string>{kAck, "FD00,"}));
  EXPECT_TRUE(client_.PeerClosed());
  EXPECT_EQ(sim_->FdLinesAccepted(), 2);
  EXPECT_TRUE(sim_->Present()); // the scanner is still there; the download is not
  client_.Close();
  ASSERT_TRUE(client_.Connect(sim_->SocketPath()));
  // A new connection does not resume the download, so the next line and DD are both refused, and
  // without an accepted DD there is no restart.
  EXPECT_EQ(AnswerTo(FdCommand(image.lines[2])), std::vector<std::string>{Nak('1')});
  EXPECT_EQ(AnswerTo("DD"), std::vector<std::string>{Nak('1')});
  EXPECT_EQ(sim_->Restarts(), 0);
}

TEST_F(FaultTest, WrongVersionAfterTheRestart) {
  sim::Options o = ManualRestart();
  // Index 0 is the firmware that FV0 reports. Only the version is replaced; the sum stays that of
  // the downloaded image.
  o.versionAfterRestart[0] = "V99 ";
  StartAndConnect(o);
  const auto image = MakeImage("V16 ", {});
  ASSERT_EQ(Download(1, image.lines).size(), 2u);
  ComeBackAndReconnect();
  EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V99 ," + sim::SumText(image.sum));
}

TEST_F(FaultTest, LineDelaySeparatesAcknowledgeAndResponse) {
  sim::Options o = ManualRestart();
  o.lineDelay = 40ms;
  StartAndConnect(o);
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  ASSERT_TRUE(client_.Send(FdCommand(MakeRecord(2, 0x10, {1}))));
  ASSERT_EQ(client_.Receive(), kAck);
  const auto acked = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.Receive(), "FD00,");
  // The clock starts when the acknowledge reaches the client, which may be a little after the
  // simulator began its 40 ms, so the check leaves 5 ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - acked, 35ms);
}

} // namespace
} // namespace tq::test
