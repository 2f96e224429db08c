// The programs against the simulated scanner over its socket and on an
// emulated USB bus (rv38-sim --usb), in real time: whole updates by each
// program over each, the console tool at full and at high speed, and the
// download's faults ending the same way over both.
#include "tests/support/ci.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Far longer than a whole update with its two restart waits.
constexpr auto kRunLimit = 240s;

// Sockets anywhere below the folder.
std::vector<std::string> SocketsBelow(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_socket(ec)) {
      found.push_back(it->path());
    }
  }
  return found;
}

enum class Transport { kSocket, kUsb };

struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
  std::string log;      // the error log, time stamps and history offsets taken out
  std::string commands; // what the scanner received
  std::string sim;      // what the scanner said (over USB mixed with the program's standard error)
};

class UsbEndToEnd : public RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    if (!Installed("/usr/bin/umockdev-run")) {
      TQ_SKIP_UNLESS_CI("umockdev is not installed");
    }
  }

  // The program against rv38-sim with the options, over the transport, in a
  // folder of its own below the test's.
  Outcome Run(Transport transport, const std::vector<std::string>& simOptions,
              std::vector<std::string> program, const std::string& name) {
    const std::string folder = dir_ / name;
    fs::create_directories(folder);
    const std::string commandLog = folder + "/commands.log";
    for (std::string& a : program) {
      if (a == "@LOGDIR@") {
        a = "--log-dir=" + folder;
      }
    }
    // A history of its own: what one run left is no part of the next.
    const std::vector<std::pair<std::string, std::string>> env{{"XDG_STATE_HOME", folder + "/state"}};
    Outcome o;
    if (transport == Transport::kUsb) {
      std::vector<std::string> args{ProgramPath("rv38-sim"), "--usb", "--log=" + commandLog};
      args.insert(args.end(), simOptions.begin(), simOptions.end());
      args.push_back("--");
      args.insert(args.end(), program.begin(), program.end());
      o.status =
          RunToEnd(args, {.out = folder + "/out.txt", .err = folder + "/err.txt", .env = env}, kRunLimit);
    } else {
      SimProcess scanner(commandLog, {.out = folder + "/sim.txt", .err = folder + "/sim.txt"});
      if (!scanner.Start(simOptions)) {
        ADD_FAILURE() << "rv38-sim did not start";
        return o;
      }
      o.status =
          RunToEnd(program, {.out = folder + "/out.txt", .err = folder + "/err.txt", .env = env}, kRunLimit);
    }
    o.out = ReadFile(folder + "/out.txt");
    o.err = ReadFile(folder + "/err.txt");
    o.sim = transport == Transport::kUsb ? o.err : ReadFile(folder + "/sim.txt");
    o.log =
        std::regex_replace(ReadFile(folder + "/rv38-update.log"),
                           std::regex(R"(\[#\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\]|\[-?\d{9,10}\])"), "[T]");
    o.commands = ReadFile(commandLog);
    return o;
  }
};

// Bulk endpoints of a full-speed (64 bytes) or a high-speed (512 bytes) device.
class AtEachSpeed : public UsbEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(AtEachSpeed, ConsoleToolUpdatesTheScannerThroughLibusb) {
  const Outcome o = Run(Transport::kUsb, {"--restart-ms=500", std::string("--usb-speed=") + GetParam()},
                        {ProgramPath("rv38-update-cli"), "--accept-terms", "--yes", "--json", "/Sum"}, "cli");
  ASSERT_TRUE(o.status.has_value()) << "did not end";
  EXPECT_EQ(*o.status, 0) << o.out << o.err;
  // The versions read back after both restarts.
  for (const char* line : {R"({"event":"text","control":1024,"name":"fw1-new","text":"V16 "})",
                           R"({"event":"text","control":1025,"name":"fw1-new-sum","text":"E397"})",
                           R"({"event":"text","control":1027,"name":"fw2-new","text":"V13 "})",
                           R"({"event":"text","control":1028,"name":"fw2-new-sum","text":"B073"})",
                           R"({"event":"result","reason":"updated","exit":0})"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
  // Each restart was a new device on the same port.
  EXPECT_NE(o.err.find("back as /dev/bus/usb/001/003"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("back as /dev/bus/usb/001/004"), std::string::npos) << o.err;
  EXPECT_EQ(SocketsBelow(runtimeDir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Speed, AtEachSpeed, ::testing::Values("full", "high"));

TEST_F(UsbEndToEnd, ConsoleToolFailsWhenTheScannerNeverComesBack) {
  const Outcome o = Run(Transport::kUsb, {"--never-come-back"},
                        {ProgramPath("rv38-update-cli"), "--accept-terms", "--yes", "--json"}, "cli");
  ASSERT_TRUE(o.status.has_value()) << "did not end";
  EXPECT_EQ(*o.status, 1) << o.out << o.err;
  EXPECT_NE(o.err.find("not coming back"), std::string::npos) << o.err;
}

// A whole update by each program over each transport: both images go out
// once, the scanner installs them and restarts twice, and the program reads
// the new versions back.
struct WholeUpdate {
  const char* name;
  Transport transport;
  std::vector<std::string> program; // "@LOGDIR@": --log-dir for the error log (/ErrLog)
  std::vector<std::string> shown;   // what the program's output holds
};

void PrintTo(const WholeUpdate& u, std::ostream* os) {
  *os << u.name;
}

const std::vector<std::string> kHeadless{"rv38-update-headless", "/ErrLog", "@LOGDIR@"};
const std::vector<std::string> kHeadlessShows{
    "アップデートは正常に終了しました。「終了」ボタンでアップデートツールを終了します。", "[102] destroy 1"};
const std::vector<std::string> kCli{"rv38-update-cli", "--accept-terms", "--yes", "--json", "/Sum"};
const std::vector<std::string> kCliShows{
    R"({"event":"text","control":1024,"name":"fw1-new","text":"V16 "})",
    R"({"event":"text","control":1025,"name":"fw1-new-sum","text":"E397"})",
    R"({"event":"text","control":1027,"name":"fw2-new","text":"V13 "})",
    R"({"event":"text","control":1028,"name":"fw2-new-sum","text":"B073"})",
    R"({"event":"result","reason":"updated","exit":0})"};

class WholeUpdates : public UsbEndToEnd, public ::testing::WithParamInterface<WholeUpdate> {
protected:
  // Only the emulated bus needs umockdev.
  void SetUp() override {
    RuntimeDirTest::SetUp();
    if (GetParam().transport == Transport::kUsb && !Installed("/usr/bin/umockdev-run")) {
      TQ_SKIP_UNLESS_CI("umockdev is not installed");
    }
  }
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// The tool killed (SIGKILL) in the middle of the download leaves the
// scanner's IN transfer pending and half a command behind; the emulated
// device forgets both when the killed host's node goes, and the next run
// finds it as a fresh scanner and updates it. The script kills the first run
// at its first progress event, read from its JSON as it comes.
TEST_F(UsbEndToEnd, AScannerWhoseHostWasKilledMidDownloadIsUpdatedByTheNextRun) {
  const std::string cli = ProgramPath("rv38-update-cli");
  const std::string script = "set -u\n"
                             "mkfifo \"$0/events\"\n"
                             "\"$1\" --accept-terms --yes --json >\"$0/events\" 2>\"$0/first.err\" &\n"
                             "pid=$!\n"
                             "while read -r line; do\n"
                             "  case \"$line\" in *\\\"progress\\\"*) kill -KILL \"$pid\"; break ;; esac\n"
                             "done <\"$0/events\"\n"
                             "wait \"$pid\"\n"
                             "echo \"first run ended: $?\" >&2\n"
                             "exec \"$1\" --accept-terms --yes --json /Sum\n";
  const std::string folder = dir_ / "killed";
  fs::create_directories(folder);
  const Outcome o = Run(Transport::kUsb, {"--restart-ms=300", "--line-delay-ms=2"},
                        {"/bin/sh", "-c", script, folder, cli}, "killed");
  ASSERT_TRUE(o.status.has_value()) << "did not end";
  EXPECT_NE(o.err.find("first run ended: 137"), std::string::npos) << o.err;
  EXPECT_EQ(*o.status, 0) << o.out << o.err;
  for (const std::string& part : kCliShows) {
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
  }
  // The first run's download began, the second sent both images whole.
  EXPECT_EQ(Occurrences(o.commands, " PD0\n"), 2u) << o.commands;
  EXPECT_EQ(Occurrences(o.commands, " PD1\n"), 1u) << o.commands;
  EXPECT_NE(o.sim.find(R"(version "V16 ", sum E397)"), std::string::npos) << o.sim;
}

TEST_P(WholeUpdates, ProgramUpdatesTheScanner) {
  const WholeUpdate& u = GetParam();
  std::vector<std::string> program = u.program;
  program[0] = ProgramPath(program[0]);
  const Outcome o = Run(u.transport, {"--restart-ms=300"}, program, u.name);
  ASSERT_TRUE(o.status.has_value()) << "did not end";
  EXPECT_EQ(*o.status, 0) << o.out << o.err;
  for (const std::string& part : u.shown) {
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
  }
  EXPECT_EQ(Occurrences(o.commands, " PD0\n"), 1u) << o.commands;
  EXPECT_EQ(Occurrences(o.commands, " PD1\n"), 1u) << o.commands;
  // The scanner's own account of what it has now.
  EXPECT_NE(o.sim.find(R"(firmware 1 installed: )"), std::string::npos) << o.sim;
  EXPECT_NE(o.sim.find(R"(version "V16 ", sum E397)"), std::string::npos) << o.sim;
  EXPECT_NE(o.sim.find(R"(firmware 2 installed: )"), std::string::npos) << o.sim;
  EXPECT_NE(o.sim.find(R"(version "V13 ", sum B073)"), std::string::npos) << o.sim;
  if (std::find(u.program.begin(), u.program.end(), "/ErrLog") != u.program.end()) {
    // Nothing failed; without a system bus the one line says the run went on
    // without the inhibitor lock.
    EXPECT_NE(o.log.find("]DownloadThread - no inhibitor lock: "), std::string::npos) << o.log;
    EXPECT_EQ(std::count(o.log.begin(), o.log.end(), '\n'), 1) << o.log;
  }
  if (u.transport == Transport::kUsb) {
    // Each restart was a new device on the same port, and no socket stood in.
    EXPECT_NE(o.err.find("back as /dev/bus/usb/001/003"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("back as /dev/bus/usb/001/004"), std::string::npos) << o.err;
    EXPECT_EQ(SocketsBelow(runtimeDir()), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    ProgramsAndTransports, WholeUpdates,
    ::testing::Values(WholeUpdate{"headless_socket", Transport::kSocket, kHeadless, kHeadlessShows},
                      WholeUpdate{"headless_usb", Transport::kUsb, kHeadless, kHeadlessShows},
                      WholeUpdate{"cli_socket", Transport::kSocket, kCli, kCliShows},
                      WholeUpdate{"cli_usb", Transport::kUsb, kCli, kCliShows}),
    [](const ::testing::TestParamInfo<WholeUpdate>& info) { return std::string(info.param.name); });

// A fault in the download, and what the transports may tell apart: the
// system's error number for a lost device.
struct DownloadFault {
  const char* name;
  std::vector<std::string> options;
  const char* logLine;          // a line the error log must hold (both transports)
  const char* socketError = ""; // GetLastError over the socket ...
  const char* usbError = "";    // ... and over USB, where they differ
};

// The program's output with the bar's passing positions left out: a position
// is handed to the dialog without waiting, so one that the next replaces
// before the dialog shows it may never appear. The position the bar rests at
// before any other change is always shown.
std::string WithoutPassingPositions(const std::string& out) {
  static const std::regex kProgress(R"(^\[\d+\] progress \d+ \d+$)");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  lines.push_back(out.substr(start));
  std::string kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool passing = i + 1 < lines.size() && std::regex_match(lines[i], kProgress) &&
                         std::regex_match(lines[i + 1], kProgress);
    if (!passing) {
      kept += lines[i];
      kept += i + 1 < lines.size() ? "\n" : "";
    }
  }
  return kept;
}

// The same with the path in the dialog's scanner line left out: a socket's
// path is not a USB device's.
std::string WithoutScannerPath(const std::string& out) {
  static const std::regex kScannerLine(R"((\[\d+\] text 1029 ".*（).*(）.*))");
  std::string kept;
  std::size_t start = 0;
  for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
    end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch m;
    kept += std::regex_match(line, m, kScannerLine) ? m.str(1) + "<path>" + m.str(2) : line;
    kept += end == std::string::npos ? "" : "\n";
  }
  return kept;
}

void PrintTo(const DownloadFault& f, std::ostream* os) {
  *os << f.name;
}

class DownloadFaults : public UsbEndToEnd,
                       public ::testing::WithParamInterface<std::tuple<DownloadFault, const char*>> {};

TEST_P(DownloadFaults, EndTheSameOverUsbAsOverTheSocket) {
  const DownloadFault& f = std::get<0>(GetParam());
  const std::vector<std::string> program{ProgramPath("rv38-update-headless"), "/ErrLog", "@LOGDIR@"};
  const Outcome overSocket = Run(Transport::kSocket, f.options, program, "socket");
  std::vector<std::string> usbOptions = f.options;
  usbOptions.push_back(std::string("--usb-speed=") + std::get<1>(GetParam()));
  const Outcome overUsb = Run(Transport::kUsb, usbOptions, program, "usb");
  ASSERT_TRUE(overSocket.status.has_value()) << "did not end over the socket";
  ASSERT_TRUE(overUsb.status.has_value()) << "did not end over USB";
  EXPECT_EQ(*overUsb.status, *overSocket.status);
  EXPECT_EQ(WithoutScannerPath(WithoutPassingPositions(overUsb.out)),
            WithoutScannerPath(WithoutPassingPositions(overSocket.out)));
  EXPECT_EQ(overUsb.commands, overSocket.commands);
  EXPECT_NE(overSocket.log.find(f.logLine), std::string::npos) << overSocket.log;
  std::string usbLog = overUsb.log;
  if (*f.usbError != '\0') {
    const std::string usb = std::string("GetLastError=") + f.usbError;
    const std::string socket = std::string("GetLastError=") + f.socketError;
    EXPECT_NE(usbLog.find(usb), std::string::npos) << usbLog;
    EXPECT_NE(overSocket.log.find(socket), std::string::npos) << overSocket.log;
    for (std::size_t at; (at = usbLog.find(usb)) != std::string::npos;) {
      usbLog.replace(at, usb.size(), socket);
    }
  }
  EXPECT_EQ(usbLog, overSocket.log);
}

INSTANTIATE_TEST_SUITE_P(
    Download, DownloadFaults,
    ::testing::Combine(
        ::testing::Values(
            DownloadFault{"no_ack",
                          {"--fault=no-ack@line:5"},
                          "DownloadThread - TqCd_CmdAckRes[FD](Line:5):0x2021000f"},
            DownloadFault{"device_error", {"--fault=error:J1@line:7"}, "TqCd_CmdAckRes[FD](Line:7)"},
            DownloadFault{"refused", {"--fault=nak:2@line:3"}, "TqCd_CmdAckRes[FD](Line:3)"},
            DownloadFault{"short_response", {"--fault=short-response@line:4"}, "TqCd_CmdAckRes[FD](Line:4)"},
            DownloadFault{
                "duplicate", {"--fault=duplicate@line:6"}, "DownloadThread - TqCd_CmdAckRes[DD]:0x20312211"},
            DownloadFault{"dropped",
                          {"--disconnect-after-line=20"},
                          "DownloadThread - TqCd_CmdAckRes[FD](Line:21):0x20210001",
                          "0x0000006d",
                          "0x0000048f"},
            DownloadFault{"stall",
                          {"--fault=stall@line:5"},
                          "DownloadThread - TqCd_CmdAckRes[FD](Line:5):0x20210001",
                          "0x0000006d",
                          "0x0000001f"}),
        ::testing::Values("full", "high")),
    [](const ::testing::TestParamInfo<std::tuple<DownloadFault, const char*>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

} // namespace
} // namespace tq::test
