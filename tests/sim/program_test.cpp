/*
 * Starts the built rv38-sim as a child process and checks what its caller sees: exit codes, lines
 * on standard output and error, the socket, the command log and the ready descriptor. Program
 * spawns the child with pipes. A serving test reads one line or waits on the ready pipe, connects
 * a SeqPacketClient, signals the child and then calls Wait for its exit code. The child gets the
 * environment as it stands at the spawn, so a test that changes TQ_RUNTIME_DIR does so before it
 * makes the Program.
 */
#include "tests/sim/support/client.h"
#include "tests/sim/support/fixture.h"
#include "tests/sim/support/pcapng_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/ci.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tq::test {
namespace {

// The programs' folder: $TQ_BUILD_BIN, else the folder of this test program,
// which the build puts beside them.
std::string BinDir() {
  // An empty variable counts as unset; otherwise the path would become "/rv38-sim" at the root.
  if (const char* bin = std::getenv("TQ_BUILD_BIN"); bin != nullptr && *bin != '\0') {
    return bin;
  }
  // /proc/self/exe links to the running test program, whatever the working folder is.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// rv38-sim as a child process with its standard output and error on pipes,
// and the descriptor `keepFd` when given.
class Program {
public:
  explicit Program(std::vector<std::string> args, int keepFd = -1) {
    const std::string path = BinDir() + "/rv38-sim";
    // Callers pass options only; argv[0] is by convention the program's own path.
    args.insert(args.begin(), path);
    int out[2];
    int err[2];
    // Returning here leaves pid_ at -1, so the destructor has no process to kill.
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child, in this order: its write ends become descriptors 1 and 2,
    // then it drops the read ends, which belong to this process.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (keepFd >= 0) {
      // A dup2 onto the same number clears close-on-exec in the child, so the descriptor outlives
      // the exec under the number that the --ready-fd option names.
      posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until posix_spawn has
    // returned.
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    SetDefaultSignals(attr); // it is sent signals
    if (posix_spawn(&pid_, path.c_str(), &actions, &attr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << path;
      // After a failed spawn the value of pid_ is not specified; -1 keeps the destructor from
      // killing some other process.
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // This process has closed its write ends by now. Were they still open, ReadAll would never see
    // the end of file when the child exits.
    out_ = out[0];
    err_ = err[0];
  }
  // Ends a child that is still running, as when a failed ASSERT leaves the test early, and reaps
  // it so that no zombie stays. After Wait, pid_ is -1 and this step is skipped.
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // One line of standard output, without its line feed; empty on time-out.
  std::string ReadLine() {
    std::string line;
    char c;
    pollfd p{out_, POLLIN, 0};
    // Reading byte by byte leaves everything after the line feed in the pipe for the next ReadLine
    // or ReadAll. The 5 s apply to each byte, not to the whole line. End of file stops the loop
    // too, and what was read so far is returned.
    while (::poll(&p, 1, 5000) > 0 && ::read(out_, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    return line;
  }
  // Reads standard output, or standard error when asked, until the child closes it. It has no
  // time-out, so on a child that keeps serving it blocks.
  std::string ReadAll(bool error = false) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(error ? err_ : out_, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit code, or -1 when it did not exit normally.
  int Wait() {
    // Blocks without a time-out until the child ends. A child killed by a signal gives -1, so a
    // test expecting 0 also proves that the signal was handled.
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) {
      return -1;
    }
    // The child is reaped and its number may be used again, so the destructor must not signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  // -1 while there is no child to end: before the spawn, after a failed one and after Wait.
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

using ProgramTest = RuntimeDirTest;

TEST_F(ProgramTest, HelpDocumentsTheOptions) {
  for (const char* flag : {"--help", "-h"}) {
    Program p({flag});
    // Reading comes before Wait, so a help text larger than the pipe's buffer cannot block the
    // child.
    const std::string help = p.ReadAll();
    EXPECT_EQ(p.Wait(), 0);
    for (const char* key : {"--scenario",
                            "--model",
                            "--fault=ACTION@TRIGGER",
                            "--restart-ms",
                            "--dummy",
                            "no-response",
                            "line:N",
                            "0x03FFF8",
                            "--log",
                            "--ready-fd=N",
                            "--usb-speed=full|high",
                            "--port=N",
                            "--claimed",
                            "--no-access",
                            "--plug-in-ms=N",
                            "--swap-in=FILE",
                            "--swap-at-restart=N",
                            "--add-scanner=FILE",
                            "--replay=FILE",
                            "--replay-speed=N"}) {
      EXPECT_NE(help.find(key), std::string::npos) << key;
    }
  }
}

TEST_F(ProgramTest, RefusesBadArguments) {
  const std::string recording = dir_ / "recording.pcapng";
  // One command is enough here: a recording without any is refused for that reason alone.
  PcapngBuilder().Command("ID", 1).Write(recording);
  const std::string zeros = dir_ / "zeros.pcapng";
  // A file that exists but holds only zero bytes, unlike "none", which does not exist.
  WriteFile(zeros, std::string(64, '\0'));
  const std::vector<std::vector<std::string>> cases = {
      // A replay takes its answers from the recording, which must hold some.
      {"--replay=" + recording, "--fault=nak:1@all"},
      {"--replay=" + recording, "--model=OTHER"},
      {"--replay-speed=0", "--replay=" + recording},
      {"--replay-speed=fast", "--replay=" + recording},
      {"--replay-speed=2"},
      {"--replay=" + dir_ / "none"},
      {"--replay=" + zeros},
      {"--serial=short"},
      {"--no-such-option"},
      {"plain"},
      {"--restart-ms"},
      {"--scenario", dir_ / "none"},
      {"--ready-fd=2"},
      {"--ready-fd=x"},
      {"--ready-fd=999"},
      // The emulated bus's options need it.
      {"--usb-speed=high"},
      {"--port=3"},
      {"--claimed"},
      {"--add-scanner=" + dir_ / "none"},
      {"--usb", "--usb-speed=super", "--", "true"},
      {"--usb", "--port=16", "--", "true"},
      {"--usb", "--add-scanner=" + dir_ / "none", "--", "true"}};
  for (const auto& args : cases) {
    Program p(args);
    // Exit code 2 stands for bad arguments; a start that fails later gives 1, as the runtime
    // folder tests show. Waiting before reading works because the message is short enough for the
    // pipe's buffer.
    EXPECT_EQ(p.Wait(), 2) << args[0];
    EXPECT_NE(p.ReadAll(true).find("rv38-sim:"), std::string::npos) << args[0];
  }
}

TEST_F(ProgramTest, ServesUntilTerminatedThenRemovesItsSocket) {
  const std::string scenario = dir_ / "scenario.txt";
  // The quotes keep the trailing space of "V10 ", which the answer to FV0 below must repeat.
  WriteFile(scenario, "model = RV-38T/LM\nfw1-version = \"V10 \"\n");
  const std::string log = dir_ / "commands.log";
  Program p({"--scenario", scenario, "--log=" + log, "--socket-suffix", "program"});
  // The line gives the socket's path and also tells when the client may connect.
  const std::string line = p.ReadLine();
  const std::string prefix = "rv38-sim: serving ";
  ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
  const std::string path = line.substr(prefix.size());
  EXPECT_NE(path.find("&pid_3005#program"), std::string::npos) << path;

  SeqPacketClient client;
  ASSERT_TRUE(client.Connect(path));
  // Packet 0 is the acknowledge, packet 1 the response.
  EXPECT_EQ(client.Exchange("FV0")[1], "FV00,V10 ,D1A2");
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  // symlink_status does not follow links, so a dangling link left at the path would be found as
  // well.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  EXPECT_EQ(ReadFile(log), "1 FV0\n");
}

TEST_F(ProgramTest, ReplaysARecordingAsFarAsItReadsAndTellsTheFirstDifferentCommandOnStandardError) {
  const std::string recording = dir_ / "recording.pcapng";
  PcapngBuilder b;
  b.Command("FV0", 1000).Answer(kAck, 1100).Answer("FV00,V16 ,0F3A", 1200);
  b.Command("FV1", 2000).Answer(kAck, 2100).Answer("FV10,V13 ,1234", 2200);
  // Taken before the zeros are added, so it is the offset at which the readable part ends, and the
  // program must report that number.
  const std::size_t good = b.bytes().size();
  b.Raw(std::string(1000, '\0')); // a file left by a session killed mid-write
  b.Write(recording);
  const std::string log = dir_ / "commands.log";
  // Values are given both as a separate argument and after "=", so both forms are covered.
  Program p({"--replay", recording, "--replay-speed=100", "--log=" + log, "--socket-suffix=replay"});
  const std::string line = p.ReadLine();
  const std::string prefix = "rv38-sim: serving ";
  ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
  SeqPacketClient client;
  ASSERT_TRUE(client.Connect(line.substr(prefix.size())));
  EXPECT_EQ(client.Exchange("FV0"), (std::vector<std::string>{kAck, "FV00,V16 ,0F3A"}));
  // The recording has FV1 in second place, so this is the first difference.
  ASSERT_TRUE(client.Send("FV2"));
  const std::string told = "replay: command 2 differs from the recording: expected \"FV1\", received "
                           "\"FV2\"; answering nothing more";
  // The event stream tells it too; that nothing is answered is the in-process tests' part.
  std::string event;
  // Other events may be printed first. An empty line means time-out or end of output and stops the
  // loop, so a missing message fails the test instead of hanging it.
  do {
    event = p.ReadLine();
  } while (!event.empty() && event != "rv38-sim: " + told);
  EXPECT_EQ(event, "rv38-sim: " + told);
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string error = p.ReadAll(true);
  EXPECT_NE(error.find("rv38-sim: replaying " + recording + ": 2 commands, 0 times away, no descriptors\n"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("rv38-sim: replay: the file is read up to byte " + std::to_string(good) +
                       ": zero bytes to the end (1000 bytes)\n"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("rv38-sim: " + told + "\n"), std::string::npos) << error;
  // The log counts received commands from 1, and the difference follows its command as a "#" line.
  EXPECT_EQ(ReadFile(log), "1 FV0\n2 FV2\n# " + told + "\n");
}

TEST_F(ProgramTest, AnUnusableRuntimeFolderIsNamedWithItsReason) {
  const std::string target = dir_ / "target";
  std::filesystem::create_directory(target);
  // The target is a folder for its owner alone, which leaves the link as the thing to object to.
  std::filesystem::permissions(target, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::string link = dir_ / "link";
  std::filesystem::create_directory_symlink(target, link);
  ::setenv("TQ_RUNTIME_DIR", link.c_str(), 1);
  Program p({});
  EXPECT_EQ(p.Wait(), 1);
  // The whole of standard error is compared, so nothing else may be printed.
  EXPECT_EQ(p.ReadAll(true), "rv38-sim: runtime folder " + link + " cannot be used: it is a symbolic link\n");
}

std::string ReadyFdOption(const ReadyPipe& ready) {
  return "--ready-fd=" + std::to_string(ready.writeFd());
}

TEST_F(ProgramTest, SaysItIsReadyOnceItsSocketListens) {
  ReadyPipe ready;
  Program p({ReadyFdOption(ready), "--socket-suffix=ready"}, ready.writeFd());
  // The child now holds the write end alone. With a copy open here, the last ReadLine would wait
  // for its time-out instead of seeing the end of the pipe.
  ready.CloseWriteEnd();
  ASSERT_EQ(ready.ReadLine(std::chrono::seconds(60)), "ready") << p.ReadAll(true);
  // No retry: the first attempt connects.
  SeqPacketClient client;
  ASSERT_TRUE(client.Connect(runtimeDir() + "/devices/usb#vid_" TQ_USB_VENDOR_ID "&pid_3005#ready"));
  EXPECT_EQ(client.Exchange("FV1")[1], "FV00,V12 ,A0B1");
  // The child is still serving at this point, so the pipe's end comes from the child closing the
  // descriptor, not from its exit.
  EXPECT_EQ(ready.ReadLine(std::chrono::seconds(60)), std::nullopt); // one line only
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
}

TEST_F(ProgramTest, AStartThatFailsEndsTheReadyPipeWithoutALine) {
  const std::string file = dir_ / "file";
  // A regular file stands where the runtime folder should be.
  WriteFile(file, "");
  ::setenv("TQ_RUNTIME_DIR", file.c_str(), 1);
  ReadyPipe ready;
  Program p({ReadyFdOption(ready)}, ready.writeFd());
  ready.CloseWriteEnd();
  // No value means that the pipe ended without a line, which is how a waiting caller learns of a
  // failed start.
  EXPECT_EQ(ready.ReadLine(std::chrono::seconds(60)), std::nullopt);
  EXPECT_EQ(p.Wait(), 1);
}

TEST_F(ProgramTest, OnUsbItIsReadyBeforeTheProgramStartsWhichDoesNotGetTheDescriptor) {
  if (!Installed("/usr/bin/umockdev-run")) {
    TQ_SKIP_UNLESS_CI("umockdev is not installed");
  }
  ReadyPipe ready;
  // /proc/self is resolved by the process that runs the test command, so it looks at the
  // descriptors which the started program got.
  const std::string descriptor = "/proc/self/fd/" + std::to_string(ready.writeFd());
  Program p({"--usb", ReadyFdOption(ready), "--", "/bin/sh", "-c", "test ! -e " + descriptor},
            ready.writeFd());
  ready.CloseWriteEnd();
  EXPECT_EQ(ready.ReadLine(std::chrono::seconds(60)), "ready") << p.ReadAll(true);
  // The shell's result becomes the simulator's exit code: 0 only if the descriptor does not exist
  // there.
  EXPECT_EQ(p.Wait(), 0) << p.ReadAll(true);
}

TEST_F(ProgramTest, DummyServesThePipeAndStopsOnInterrupt) {
  Program p({"--dummy"});
  const std::string line = p.ReadLine();
  ASSERT_NE(line.find("/pipe/DammyBrantelDevice"), std::string::npos) << line;
  SeqPacketClient client;
  // The path is taken from the first slash to the end of the line.
  ASSERT_TRUE(client.Connect(line.substr(line.find('/'))));
  ASSERT_TRUE(client.Send("Disconnect"));
  EXPECT_TRUE(client.PeerClosed());
  // An interrupt must end it as cleanly as SIGTERM does, with code 0.
  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(), 0);
}

} // namespace
} // namespace tq::test
