/*
 * Drives a simulated scanner through its local socket and checks both what a client sees and what
 * the simulator records about itself. A test usually starts a scanner through the fixture,
 * exchanges command packets with it, then reads its flash, counters or presence. A download runs
 * from PD through the FD lines to DD, after which the scanner removes its socket and drops the
 * connection. The client has to reconnect once the scanner is back, and the new firmware then
 * shows in the FV0 or FV1 answer.
 */
#include "sim/simulator.h"

#include "platform/clock.h"
#include "platform/fake/virtual_clock.h"
#include "sim/flash.h"
#include "tests/sim/support/fixture.h"
#include "tests/support/ci.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses lstat so that the directory entry itself counts, even a link whose target is gone. Any
// failure of the call reads as absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Splits at CR LF and drops the separators. For "a\r\nb\r\n" the cuts fall at 1 and 4 and p ends
// at 6, the size, so the final CR LF adds no empty line. Text without a final CR LF still yields
// its last piece.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    auto e = text.find("\r\n", p);
    if (e == std::string::npos) {
      e = text.size();
    }
    lines.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}

TEST_F(SimulatorTest, SocketIsTheScannersStillImageInterface) {
  StartAndConnect();
  const std::string expected =
      runtimeDir() + "/devices/usb#vid_" + std::string(TQ_USB_VENDOR_ID) + "&pid_3005#sim";
  // Both sides are resolved first, so links in the runtime folder's path cannot make one place
  // look like two.
  EXPECT_EQ(fs::weakly_canonical(sim_->SocketPath()), fs::weakly_canonical(expected));
  EXPECT_TRUE(fs::is_socket(sim_->SocketPath()));
  EXPECT_TRUE(sim_->Present());
}

TEST_F(SimulatorTest, AnswersInquiriesWithTheirData) {
  StartAndConnect();
  const std::pair<const char*, std::string> cases[] = {
      {"ID", "RV-38T/LM SIMULATED SCANNER 00000001"},
      {"MN", "RV-38T/LM"},
      {"SN", "SIM000001"},
      {"FV0", "V15 ,D1A2"},
      {"HV", "A01"},
      {"DI", "0"},
      {"FV1", "V12 ,A0B1"},
  };
  for (const auto& [command, data] : cases) {
    const auto packets = client_.Exchange(command);
    ASSERT_EQ(packets.size(), 2u) << command;
    EXPECT_EQ(packets[0], kAck) << command;
    // The answer repeats just the first two letters before "00,": FV0 and FV1 both come back as
    // "FV00," and differ in the data after it.
    EXPECT_EQ(packets[1], std::string(command).substr(0, 2) + "00," + data) << command;
  }
  EXPECT_EQ(sim_->CommandCount(), 7u);
}

TEST_F(SimulatorTest, InquiriesReportTheConfiguredScanner) {
  sim::Options o = ManualRestart();
  o.model = "PL-4100";
  o.serial = "123456789";
  o.identification = "SHORT ID";
  o.hardwareVersion = "B07";
  o.di = '5';
  o.firmware = {{{"V01 ", "0123"}, {"X9Z ", "FFFF"}}};
  StartAndConnect(o);
  // The identification is padded with spaces to 36 characters, 8 for "SHORT ID" plus 28, which is
  // also the length of the default text.
  EXPECT_EQ(client_.Exchange("ID")[1], "ID00,SHORT ID" + std::string(28, ' '));
  EXPECT_EQ(client_.Exchange("MN")[1], "MN00,PL-4100");
  EXPECT_EQ(client_.Exchange("SN")[1], "SN00,123456789");
  EXPECT_EQ(client_.Exchange("HV")[1], "HV00,B07");
  EXPECT_EQ(client_.Exchange("DI")[1], "DI00,5");
  EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V01 ,0123");
  EXPECT_EQ(client_.Exchange("FV1")[1], "FV00,X9Z ,FFFF");
}

TEST_F(SimulatorTest, RefusesWhatItCannotDo) {
  StartAndConnect();
  // No PD is accepted before or among these, so FD and DD are refused for want of an open
  // download, with kind 1. A missing or bad firmware number in PD gets kind 2.
  const std::pair<std::string, char> cases[] = {
      {"XX", '1'},                                    // unknown command
      {"FV2", '1'},                                   // no third firmware
      {"IDX", '1'},                                   // inquiries are exact
      {"PD2", '2'},                                   // bad firmware number
      {"PD", '2'},  {FdCommand("S804000000FB"), '1'}, // no download open
      {"DD", '1'},
  };
  for (const auto& [command, kind] : cases) {
    // Send and Receive take the place of Exchange because a refusal is one packet, and Exchange
    // would wait out its time-out for a second.
    ASSERT_TRUE(client_.Send(command));
    EXPECT_EQ(client_.Receive(), Nak(kind)) << command;
  }
  // A refusal has no response: the next packet already answers the next command.
  EXPECT_EQ(client_.Exchange("DI"), (std::vector<std::string>{kAck, "DI00,0"}));
  EXPECT_EQ(sim_->Restarts(), 0);
}

TEST_F(SimulatorTest, DownloadInstallsTheImageAndRestarts) {
  StartAndConnect();
  const auto image = MakeImage("V16 ", {{0x100, 0x300}, {0x20000, 0x1000}});
  const std::string path = sim_->SocketPath();

  EXPECT_EQ(Download(1, image.lines), (std::vector<std::string>{kAck, "DD00,"}));
  // Gone before DD was answered.
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(sim_->Present());
  EXPECT_FALSE(SeqPacketClient().Connect(path));
  EXPECT_EQ(sim_->Flash(1), image.flash);
  // The header and the S804 end line count as accepted lines too, not just the records that shape
  // the flash.
  EXPECT_EQ(sim_->FdLinesAccepted(), static_cast<int>(image.lines.size()));
  // The restart is counted when the scanner goes away, before it has come back.
  EXPECT_EQ(sim_->Restarts(), 1);

  ComeBackAndReconnect();
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V16 ," + sim::SumText(image.sum));
  EXPECT_EQ(client_.Exchange("FV1")[1], "FV00,V12 ,A0B1"); // the other firmware is untouched
  // The failed attempt to connect while the scanner was away is not counted.
  EXPECT_EQ(sim_->Connections(), 2);
}

TEST_F(SimulatorTest, SecondFirmwareHasItsOwnFlash) {
  StartAndConnect();
  // 0x40000 bytes at 64 a record make 4096 data lines.
  const auto image = MakeImage("V13 ", {{0, 0x40000}}, 64); // covers everything, like the FPGA image
  EXPECT_EQ(Download(2, image.lines), (std::vector<std::string>{kAck, "DD00,"}));
  ComeBackAndReconnect();
  EXPECT_EQ(client_.Exchange("FV1")[1], "FV00,V13 ," + sim::SumText(image.sum));
  EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V15 ,D1A2");
  EXPECT_EQ(sim_->Flash(2), image.flash);
  // The first flash was never downloaded and holds just 0xFF, so the V15 answer above comes from
  // the configured options and not from flash contents.
  EXPECT_EQ(sim_->Flash(1), std::vector<std::uint8_t>(sim::kFlashSize, 0xFF));
}

TEST_F(SimulatorTest, CorruptedOrLostLineGivesAWrongSum) {
  const auto image = MakeImage("V16 ", {{0x400, 0x400}});
  ASSERT_EQ(image.lines[3].substr(4, 6), "000420"); // line 3 holds 0x420..0x43F

  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::uint8_t fill; // what 0x420..0x43F hold afterwards
  };
  // MakeRecord gives the changed bytes a matching checksum, so the line is accepted and the damage
  // shows in the image sum alone.
  Case corrupted{"corrupted", image.lines, 0x00};
  // Changed in transit, yet a well-formed record.
  corrupted.lines[3] = MakeRecord(2, 0x420, std::vector<std::uint8_t>(32, 0x00));
  // The 32 bytes of a lost line stay as the erase left them, 0xFF.
  Case lost{"lost", image.lines, 0xFF};
  lost.lines.erase(lost.lines.begin() + 3);

  for (const auto& c : {corrupted, lost}) {
    auto expected = image.flash;
    std::fill(expected.begin() + 0x420, expected.begin() + 0x440, c.fill);
    // Adds up 16-bit words, high byte first, and leaves out the last word at 0x3FFFE because that
    // one stores the sum. The 32-bit total may wrap, which does not disturb the low 16 bits used
    // below.
    std::uint32_t sum = 0;
    for (std::uint32_t a = 0; a < 0x3FFFE; a += 2) {
      sum += (expected[a] << 8) | expected[a + 1];
    }
    // Guards the test itself: if the damaged image happened to have the same sum, the FV0 answer
    // could not show the damage.
    ASSERT_NE(static_cast<std::uint16_t>(sum), image.sum) << c.what;

    StartAndConnect();
    // A wrong sum is installed all the same; only the restart shows it.
    EXPECT_EQ(Download(1, c.lines), (std::vector<std::string>{kAck, "DD00,"})) << c.what;
    EXPECT_EQ(sim_->Flash(1), expected) << c.what;
    ComeBackAndReconnect();
    EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V16 ," + sim::SumText(static_cast<std::uint16_t>(sum)))
        << c.what;
    client_.Close();
    sim_.reset();
  }
}

TEST_F(SimulatorTest, RefusesBadLinesWithoutWritingThem) {
  StartAndConnect();
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  const std::string good = MakeRecord(2, 0x1000, {1, 2, 3, 4});
  // The record at 0x3FFFF starts on the last byte of the flash and runs one past it, so it also
  // checks that a line is refused whole, without its first byte being written.
  const std::string cases[] = {
      "FD" + good,                                     // no CR
      "FD" + good + "\n",                              // LF instead
      "FD" + good.substr(0, good.size() - 2) + "00\r", // bad checksum
      "FDS2080010000102030\r",                         // malformed
      "FD" + MakeRecord(2, 0x3FFFF, {1, 2}) + "\r",    // beyond the flash
      "FD" + MakeRecord(3, 0x01000000, {1}) + "\r",    // far beyond the flash
      "FD\r",                                          // empty line
      "FDS2040000001234\r\r",                          // 13 characters: two CRs, still malformed
  };
  for (const auto& command : cases) {
    ASSERT_TRUE(client_.Send(command));
    EXPECT_EQ(client_.Receive(), Nak('2')) << command;
  }
  EXPECT_EQ(sim_->FdLinesAccepted(), 0);
  EXPECT_EQ(sim_->Flash(1), std::vector<std::uint8_t>(sim::kFlashSize, 0xFF));
  // The download is still open: a good line goes in.
  EXPECT_EQ(client_.Exchange(FdCommand(good))[1], "FD00,");
  // The data bytes 1 to 4 land at 0x1000 to 0x1003.
  EXPECT_EQ(sim_->Flash(1)[0x1003], 4);
}

TEST_F(SimulatorTest, SecondCarriageReturnOnlyAtSixteenBytes) {
  StartAndConnect();
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  // A record has an even number of characters: "S", the type digit and pairs of hex digits. With
  // "FD" and one CR the commands come to 2 + 12 + 1 = 15 and 2 + 14 + 1 = 17 bytes, so a single CR
  // ends both.
  const std::string twelve = MakeRecord(2, 0x10, {});       // 15-byte command
  const std::string fourteen = MakeRecord(2, 0x20, {0xAB}); // 17 bytes with one CR
  ASSERT_EQ(twelve.size(), 12u);
  ASSERT_EQ(fourteen.size(), 14u);
  EXPECT_EQ(client_.Exchange("FD" + twelve + "\r")[1], "FD00,");
  EXPECT_EQ(client_.Exchange("FD" + fourteen + "\r")[1], "FD00,");
  EXPECT_EQ(sim_->Flash(1)[0x20], 0xAB);
  // Anything after the line but its CR is not a record.
  ASSERT_TRUE(client_.Send("FD" + twelve + "\r\r"));
  // This command does have 2 + 12 + 2 = 16 bytes, and its extra CR is refused all the same.
  EXPECT_EQ(client_.Receive(), Nak('2'));
}

TEST_F(SimulatorTest, NewDownloadErasesTheFlashAgain) {
  StartAndConnect();
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  ASSERT_EQ(client_.Exchange(FdCommand(MakeRecord(2, 0x10, {7})))[1], "FD00,");
  // A second PD0 without a DD in between is accepted and starts over: the 7 written at 0x10 is
  // erased and the line count returns to zero.
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  EXPECT_EQ(sim_->Flash(1)[0x10], 0xFF);
  EXPECT_EQ(sim_->FdLinesAccepted(), 0);
}

TEST_F(SimulatorTest, ClosedConnectionAbandonsTheDownload) {
  StartAndConnect();
  ASSERT_EQ(client_.Exchange("PD0")[1], "PD00,");
  client_.Close();
  ASSERT_TRUE(client_.Connect(sim_->SocketPath()));
  // The new connection gets the refusal of a DD that had no PD before it, so an open download must
  // not outlive its connection.
  ASSERT_TRUE(client_.Send("DD"));
  EXPECT_EQ(client_.Receive(), Nak('1'));
  EXPECT_TRUE(sim_->Present());
}

TEST_F(SimulatorTest, ServesOneConnectionAtATime) {
  StartAndConnect();
  ASSERT_EQ(client_.Exchange("MN")[1], "MN00,RV-38T/LM");
  // The kernel completes a connect before the server accepts it, so success here is no sign of
  // being served; the closed end is what tells.
  SeqPacketClient second;
  ASSERT_TRUE(second.Connect(sim_->SocketPath())); // queued by the kernel...
  EXPECT_TRUE(second.PeerClosed());                // ...and turned away
  EXPECT_EQ(client_.Exchange("SN")[1], "SN00,SIM000001");
  client_.Close();
  ASSERT_TRUE(second.Connect(sim_->SocketPath()));
  EXPECT_EQ(second.Exchange("DI")[1], "DI00,0");
}

TEST_F(SimulatorTest, StopRemovesTheSocket) {
  StartAndConnect();
  const std::string path = sim_->SocketPath();
  sim_->Stop();
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(client_.PeerClosed());
  sim_->Stop(); // again: nothing happens
}

TEST_F(SimulatorTest, LiveSocketIsNotTakenOverButAStaleOneIs) {
  StartAndConnect();
  // Shares the runtime folder and therefore the socket path, so its Start meets a socket that
  // still answers and has to fail.
  sim::Simulator other(ManualRestart());
  std::string error;
  EXPECT_FALSE(other.Start(&error));
  EXPECT_NE(error.find("already serves"), std::string::npos) << error;

  // A socket file whose server died: bound, never listening, closed.
  const std::string path = sim_->SocketPath();
  client_.Close();
  // The scanner must go first: it removes its socket file, and bind fails on a path that exists.
  sim_.reset();
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // Closing a bound Unix socket leaves its file behind, which gives the next Start a path that
  // exists but that nobody serves.
  ASSERT_TRUE(Exists(path));
  StartAndConnect();
  EXPECT_EQ(client_.Exchange("MN")[1], "MN00,RV-38T/LM");
}

TEST_F(SimulatorTest, ComesBackInTheRestartWaitAtTheChosenVirtualTime) {
  StartAndConnect();
  const auto image = MakeImage("V16 ", {{0x100, 0x100}});
  ASSERT_EQ(Download(1, image.lines).size(), 2u);
  ASSERT_TRUE(client_.PeerClosed());
  client_.Close();

  // The tool's restart wait: sleep 500 ms, try to open, 40 times.
  platform::fake::VirtualClock clock;
  const platform::DWORD begin = platform::GetTickCount();
  // The callback has run by the time Sleep returns, so the connect after it finds the scanner.
  // Seven sleeps reach 3500 ms and fail, the eighth reaches 4000 ms. The unsigned subtraction
  // stays right even if the tick count wraps.
  clock.OnSleep([&](platform::DWORD tick) {
    if (tick - begin >= 4000) {
      sim_->ComeBackNow();
    }
  });
  int steps = 0;
  bool back = false;
  while (!back && steps < 40) {
    platform::Sleep(500);
    ++steps;
    back = client_.Connect(sim_->SocketPath());
  }
  ASSERT_TRUE(back);
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V16 ," + sim::SumText(image.sum));
  EXPECT_FALSE(sim_->ComeBackNow()); // already present
}

TEST_F(SimulatorTest, ComesBackAfterTheRealRestartTime) {
  sim::Options o;
  o.restart = sim::RestartPolicy::kAfterDelay;
  o.restartDelay = 150ms;
  StartAndConnect(o);
  // Without regions of its own the image still has its first 32 and last 16 bytes: a header, two
  // data lines and the end line.
  const auto image = MakeImage("V16 ", {});
  // Taken ahead of the download, so the measured time includes it and 150 ms holds as a lower
  // bound.
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(Download(1, image.lines).size(), 2u);
  EXPECT_FALSE(sim_->Present());
  ASSERT_TRUE(sim_->WaitForPresent(true, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 150ms);
  client_.Close();
  ASSERT_TRUE(client_.Connect(sim_->SocketPath()));
  EXPECT_EQ(client_.Exchange("FV0")[1], "FV00,V16 ," + sim::SumText(image.sum));
}

TEST_F(SimulatorTest, NeverComesBackByItself) {
  sim::Options o;
  o.restart = sim::RestartPolicy::kNever;
  o.restartDelay = 10ms; // not used with this policy
  StartAndConnect(o);
  ASSERT_EQ(Download(1, MakeImage("V16 ", {}).lines).size(), 2u);
  // Waits twenty times the configured delay, so a restart that followed the delay despite the
  // policy would show here.
  EXPECT_FALSE(sim_->WaitForPresent(true, 200ms));
  EXPECT_FALSE(Exists(sim_->SocketPath()));
  EXPECT_TRUE(sim_->ComeBackNow()); // a test may still force it
}

TEST_F(SimulatorTest, StopWhileAwayEndsTheRestart) {
  sim::Options o;
  o.restart = sim::RestartPolicy::kAfterDelay;
  o.restartDelay = 60s;
  StartAndConnect(o);
  ASSERT_EQ(Download(1, MakeImage("V16 ", {}).lines).size(), 2u);
  const auto before = std::chrono::steady_clock::now();
  sim_->Stop();
  // Far below the 60 s delay: Stop has to break into the wait instead of sitting it out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(Exists(sim_->SocketPath()));
}

TEST_F(SimulatorTest, DummyDeviceServesThePipeAndTakesTheFarewell) {
  sim::Options o = ManualRestart();
  o.dummy = true;
  StartAndConnect(o);
  EXPECT_EQ(fs::weakly_canonical(sim_->SocketPath()),
            fs::weakly_canonical(runtimeDir() + "/pipe/DammyBrantelDevice"));
  EXPECT_EQ(client_.Exchange("MN")[1], "MN00,RV-38T/LM");
  ASSERT_TRUE(client_.Send("Disconnect"));
  EXPECT_TRUE(client_.PeerClosed());
  // MN was the first command, so the farewell is the second.
  ASSERT_TRUE(sim_->WaitForCommands(2, 5s));
  EXPECT_EQ(sim_->Commands().back(), "Disconnect");
  EXPECT_TRUE(sim_->Present());
}

TEST_F(SimulatorTest, ScannerTreatsDisconnectAsUnknown) {
  StartAndConnect();
  // Without the dummy option the farewell is refused with kind 1, like other unknown commands.
  ASSERT_TRUE(client_.Send("Disconnect"));
  EXPECT_EQ(client_.Receive(), Nak('1'));
}

TEST_F(SimulatorTest, LogsEveryCommandReceived) {
  sim::Options o = ManualRestart();
  o.logPath = dir_ / "commands.log";
  // Silences SN, to show that logging does not depend on an answer.
  o.faults.push_back({sim::FaultAction::kNoAck, '1', "", sim::TriggerKind::kCommandName, 0, "SN"});
  StartAndConnect(o);
  client_.Exchange("ID");
  ASSERT_TRUE(client_.Send("SN")); // unanswered, still logged
  client_.Exchange("PD0");
  client_.Exchange(FdCommand("S804000000FB"));
  ASSERT_TRUE(client_.Send(std::string("\x01\\", 2)));
  // Waiting for this refusal makes sure the last command has been handled before the log is read.
  EXPECT_EQ(client_.Receive(), Nak('1'));
  // Entries are numbered from 1. A CR is written as \r, byte 1 as \x01 and a backslash is doubled,
  // so the CR inside the FD command does not break its log line.
  EXPECT_EQ(ReadFile(o.logPath), "1 ID\n2 SN\n3 PD0\n4 FDS804000000FB\\r\n5 \\x01\\\\\n");
}

TEST_F(SimulatorTest, ProjectImagesInstallWithTheirTargetSums) {
  const char* env = std::getenv("TQ_SOURCE_DIR");
  // An empty variable counts as unset, and the folder compiled in takes its place.
  const std::string source = env != nullptr && *env != '\0' ? env : TQ_TEST_SOURCE_DIR;
  struct Case {
    int firmware;
    const char* file;
    const char* fv;
  };
  const Case cases[] = {{1, "firmware1.srec", "FV00,V16 ,E397"}, {2, "firmware2.srec", "FV00,V13 ,B073"}};
  int found = 0;
  for (const auto& c : cases) {
    const std::string path = source + "/resources/" + c.file;
    if (!fs::exists(path)) {
      // One missing image is passed over; the skip at the end is reached when neither file was
      // found.
      continue;
    }
    ++found;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    StartAndConnect();
    // Lines strips the CR LF because Download builds its commands with FdCommand, which adds the
    // CR itself.
    EXPECT_EQ(Download(c.firmware, Lines(text.str())), (std::vector<std::string>{kAck, "DD00,"})) << c.file;
    ComeBackAndReconnect();
    EXPECT_EQ(client_.Exchange(c.firmware == 1 ? "FV0" : "FV1")[1], c.fv) << c.file;
    client_.Close();
    sim_.reset();
  }
  if (found == 0) {
    TQ_SKIP_UNLESS_CI("the project's images are not there yet");
  }
}

} // namespace
} // namespace tq::test
