// The recording each session leaves, as the real console tool writes it
// against rv38-sim and as tshark reads it: a whole update with every command
// and answer and the events around them, a run killed in the middle of the
// download (what it leaves reads to its last transfer), the faults of the
// scanner with their statuses, the USB path with its descriptors, and a
// recordings folder that cannot be used (told once, the update goes on).
#include "sim/command_log.h"
#include "tests/support/child_process.h"
#include "tests/support/ci.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "update/targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// An absolute path, as the same string is both tested by Installed and run as the program by Read.
constexpr char kTshark[] = "/usr/bin/tshark";
// The limit of one run of the tool, passed to RunToEnd. Read gives tshark a shorter one of its
// own, 60 s.
constexpr auto kRunLimit = 240s;
// The dialog's seven inquiries, then PD1: the download of firmware 2 has begun.
constexpr std::size_t kInquiries = 7;

// One packet as tshark shows it.
struct Shown {
  // 0 is the traffic with the scanner, 1 the session's events, which have their text in `comment`
  // and are picked out by Events.
  int interface = 0;
  std::string urb; // "'S'" or "'C'" for a USB packet
  // In tshark's notation: "0x02" carries commands out, "0x81" brings answers in, "0x80" is the
  // control endpoint in the IN direction.
  std::string endpoint;
  // Kept as text and compared as text: "0" for a finished transfer, otherwise a negative Linux
  // errno such as "-110" or "-19".
  std::string status; // the completion's, as a number
  std::string bytes;  // the data, as they were
  // On interface 0 it tells what a fault was or marks the descriptors, and is empty for an
  // ordinary transfer; on interface 1 it is the whole event.
  std::string comment;
};

// Takes hex digits with or without colons between the bytes. An odd digit at the end is dropped by
// the loop's bound, and an empty field gives no bytes.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ':') {
      // Together with the loop's += 2 this moves on by one, just past the colon. In "15:0d" the
      // pairs are read at 0 and, after the colon at 2, at 3. A colon at 0 wraps the unsigned index
      // round and still lands on 1.
      --i;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Keeps empty fields, so that a field's position always tells which one it is. An empty line gives
// no parts at all.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, separator)) {
    parts.push_back(part);
  }
  // getline reports no empty part after a final separator. A packet without a comment ends its
  // line in a tab, and would come out with five fields instead of six if the last one were not
  // added here.
  if (!line.empty() && line.back() == separator) {
    parts.emplace_back();
  }
  return parts;
}

class RecordingTest : public RuntimeDirTest {
protected:
  // The base's set-up runs first, then the check for tshark, without which none of these tests can
  // read a recording.
  void SetUp() override {
    RuntimeDirTest::SetUp();
    if (!Installed(kTshark)) {
      TQ_SKIP_UNLESS_CI("tshark is not installed");
    }
  }

  std::string recordings() const { return (fs::path(stateHome()) / "rv38-update" / "recordings").string(); }

  // With the error code, a folder that is missing or cannot be opened gives an empty list instead
  // of an exception. The order is the directory's own, not sorted.
  std::vector<std::string> RecordingFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(recordings(), ec)) {
      files.push_back(entry.path().string());
    }
    return files;
  }

  // The one file the session left.
  std::string TheRecording() const {
    // EXPECT and not ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value. With no file the caller gets an empty path.
    const auto files = RecordingFiles();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files[0];
  }

  // tshark's reading of the file; its exit status and what it said on
  // standard error go to `status` and `said`.
  std::vector<Shown> Read(const std::string& file, int* status, std::string* said) {
    const std::string out = dir_ / "tshark.out";
    const std::string err = dir_ / "tshark.err";
    // The order of the -e fields is the order of f[0] to f[5] below and of the members of Shown; a
    // change to one has to be made in all three. A packet lacking a field still gets its
    // separator, so the positions hold.
    const auto ended = RunToEnd({kTshark, "-r", file, "-T", "fields", "-E", "separator=/t", "-e",
                                 "frame.interface_id", "-e", "usb.urb_type", "-e", "usb.endpoint_address",
                                 "-e", "usb.urb_status", "-e", "usb.capdata", "-e", "frame.comment"},
                                {.out = out, .err = err}, 60s);
    *status = ended.value_or(-1);
    *said = ReadFile(err);
    std::vector<Shown> shown;
    std::istringstream in(ReadFile(out));
    for (std::string line; std::getline(in, line);) {
      const auto f = Split(line, '\t');
      // A short line is reported and left out, as the indexing below needs six fields. The rest of
      // the file is still read.
      if (f.size() < 6) {
        ADD_FAILURE() << "a line of " << f.size() << " fields: " << line;
        continue;
      }
      shown.push_back({std::stoi(f[0]), f[1], f[2], f[3], FromHex(f[4]), f[5]});
    }
    return shown;
  }

  static std::vector<std::string> Events(const std::vector<Shown>& shown) {
    std::vector<std::string> events;
    for (const Shown& s : shown) {
      if (s.interface == 1) {
        events.push_back(s.comment);
      }
    }
    return events;
  }

  // The commands sent, as the simulator logs them ("1 FD...\r").
  static std::vector<std::string> CommandsSent(const std::vector<Shown>& shown) {
    std::vector<std::string> sent;
    for (const Shown& s : shown) {
      if (s.interface == 0 && s.urb == "'S'" && s.endpoint == "0x02" && !s.bytes.empty()) {
        // The log numbers its lines from 1, so the first command gets 0 + 1. Using the simulator's
        // own formatter lets the result be compared directly with scanner.Commands().
        std::string line = sim::CommandLogLine(sent.size() + 1, s.bytes);
        line.pop_back(); // its line feed
        sent.push_back(line);
      }
    }
    return sent;
  }

  // Only firmware 2 is outdated and the scanner restarts at once.
  std::vector<std::string> QuickScanner(std::vector<std::string> more = {}) const {
    const TargetVersion& t = TargetVersionTable[0];
    std::vector<std::string> options{std::string("--fw1-version=") + t.firmware1Version,
                                     std::string("--fw1-sum=") + t.firmware1Sum, "--restart-ms=300"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
  }

  // Leaves the tool's output in out.txt and err.txt under dir_, where the tests look for events
  // and messages. The fault tests ignore the exit status returned here and check the one in the
  // recording's end event.
  std::optional<int> RunTool(const std::vector<std::string>& options = {"--accept-terms", "--yes",
                                                                        "--json"}) {
    std::vector<std::string> args{ProgramPath("rv38-update-cli")};
    args.insert(args.end(), options.begin(), options.end());
    return RunToEnd(args, {.out = dir_ / "out.txt", .err = dir_ / "err.txt"}, kRunLimit);
  }
};

TEST_F(RecordingTest, AWholeUpdateShowsEveryCommandEveryAnswerAndItsEvents) {
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner()));
  ASSERT_EQ(RunTool(), std::optional<int>(0)) << ReadFile(dir_ / "err.txt");
  const std::string file = TheRecording();
  EXPECT_THAT(fs::path(file).filename().string(),
              ::testing::MatchesRegex("[0-9]{8}-[0-9]{6}-[0-9]+-rv38-update-cli\\.pcapng"));

  int status = -1;
  std::string said;
  const std::vector<Shown> shown = Read(file, &status, &said);
  EXPECT_EQ(status, 0) << said;
  EXPECT_THAT(said, ::testing::Not(HasSubstr("damaged")));
  // Every command the scanner received, in order, with its bytes.
  EXPECT_EQ(CommandsSent(shown), scanner.Commands());
  // Every transfer a submission and a completion, each completion done.
  std::size_t submissions = 0;
  std::size_t completions = 0;
  std::size_t answers = 0;
  for (const Shown& s : shown) {
    if (s.interface == 0) {
      (s.urb == "'S'" ? submissions : completions) += 1;
      if (s.urb == "'C'") {
        EXPECT_EQ(s.status, "0");
        // The sum takes 1 only for a completion on the IN endpoint that brought data; && binds
        // before the ?:.
        answers += s.endpoint == "0x81" && !s.bytes.empty() ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(submissions, completions);
  // At least as many, not exactly: an answer may take more than one transfer that carries data.
  EXPECT_GE(answers, scanner.Commands().size());
  const auto events = Events(shown);
  // Stops the test here if there are too few, as front() and back() below need a non-empty list.
  ASSERT_GE(events.size(), 3u);
  EXPECT_THAT(events.front(), ::testing::StartsWith("open path="));
  EXPECT_THAT(events, ::testing::Contains(::testing::StartsWith("close path=")));
  EXPECT_EQ(events.back(), "end reason=updated exit=0");
  // This event tells that recording is off, as the last test in this file shows, so a run that
  // records must not print it.
  EXPECT_THAT(ReadFile(dir_ / "out.txt"), ::testing::Not(HasSubstr("\"event\":\"recording\"")));
}

TEST_F(RecordingTest, TheWindowedToolLeavesOneWithItsOutcomeAndExitStatus) {
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner()));
  // Run without options. The file it leaves is named after rv38-update, not after the headless
  // program started here.
  ASSERT_EQ(RunToEnd({ProgramPath("rv38-update-headless")},
                     {.out = dir_ / "out.txt", .err = dir_ / "err.txt"}, kRunLimit),
            std::optional<int>(0))
      << ReadFile(dir_ / "err.txt");
  const std::string file = TheRecording();
  EXPECT_THAT(fs::path(file).filename().string(), ::testing::EndsWith("-rv38-update.pcapng"));
  int status = -1;
  std::string said;
  const std::vector<Shown> shown = Read(file, &status, &said);
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(CommandsSent(shown), scanner.Commands());
  const auto events = Events(shown);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "end reason=updated exit=0");
}

TEST_F(RecordingTest, ARunKilledInTheDownloadLeavesAFileThatReadsToItsLastTransfer) {
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner({"--line-delay-ms=1"})));
  ChildProcess tool({ProgramPath("rv38-update-cli"), "--accept-terms", "--yes", "--json"},
                    {.out = dir_ / "out.txt", .err = dir_ / "err.txt"});
  ASSERT_TRUE(tool.started());
  // 7 inquiries, PD1 and 200 lines of the download: 208 commands, so the kill comes well inside
  // the download.
  const std::size_t well = kInquiries + 1 + 200;
  ASSERT_TRUE(scanner.WaitForCommands(well, 60s));
  // SIGKILL cannot be caught, so the tool gets no chance to finish or close its file. What Read
  // finds is only what had been written by then.
  tool.Stop(SIGKILL);

  int status = -1;
  std::string said;
  const std::vector<Shown> shown = Read(TheRecording(), &status, &said);
  EXPECT_EQ(status, 0) << said;
  // What was sent is what the scanner received, but perhaps the last one,
  // sent when the kill came and not yet written down.
  const std::vector<std::string> received = scanner.Commands();
  const std::vector<std::string> sent = CommandsSent(shown);
  // These two bounds allow a difference of one at most: with 210 received, 209 or 210 may be
  // recorded. The second also keeps the iterator range below inside `received`.
  ASSERT_GE(sent.size() + 1, received.size());
  ASSERT_LE(sent.size(), received.size());
  EXPECT_EQ(sent, std::vector<std::string>(received.begin(),
                                           received.begin() + static_cast<std::ptrdiff_t>(sent.size())));
  // At least 208 were received and one may be missing from the file, so 207 is the least that can
  // be there.
  EXPECT_GE(sent.size(), well - 1);
  // The end event is written when a session finishes, so its absence shows that the run was really
  // cut off.
  EXPECT_THAT(Events(shown), ::testing::Not(::testing::Contains(::testing::StartsWith("end "))));
}

struct FaultCase {
  // Also becomes the test's name through the generator below, so it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> simOptions;
  const char* status;  // the completion that tells the fault
  const char* comment; // its comment
  const char* end;
};

// gtest finds this by overload when it prints a parameter; without it a failure would show the
// struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordedFault : public RecordingTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RecordedFault, ShowsItsStatusAndComment) {
  const FaultCase& c = GetParam();
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner(c.simOptions)));
  RunTool();
  int status = -1;
  std::string said;
  const std::vector<Shown> shown = Read(TheRecording(), &status, &said);
  EXPECT_EQ(status, 0) << said;
  bool found = false;
  for (const Shown& s : shown) {
    // One completion has to match in everything at once. A status in one packet and the comment in
    // another would not do, and the ordinary completions around it are passed over.
    found = found || (s.interface == 0 && s.urb == "'C'" && s.status == c.status && s.comment == c.comment);
  }
  EXPECT_TRUE(found) << "no completion with status " << c.status << " and comment \"" << c.comment << '"';
  const auto events = Events(shown);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), c.end);
}

// -110 is Linux's ETIMEDOUT and -19 its ENODEV. Both faults end the run as failed with exit 1, so
// the status and the comment are what tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Faults, RecordedFault,
    ::testing::Values(
        // The answer to a line never comes: the read times out.
        FaultCase{
            "AnswerTimedOut", {"--fault=no-ack@line:5"}, "-110", "timed out", "end reason=failed exit=1"},
        // The scanner goes away in the middle of the download.
        FaultCase{
            "Unplugged", {"--disconnect-after-line=20"}, "-19", "unplugged", "end reason=failed exit=1"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, ARefusedLineIsTheScannersAnswerInAFinishedTransfer) {
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner({"--fault=nak:1@line:3"})));
  RunTool();
  int status = -1;
  std::string said;
  const std::vector<Shown> shown = Read(TheRecording(), &status, &said);
  EXPECT_EQ(status, 0) << said;
  bool refused = false;
  for (const Shown& s : shown) {
    // 0x15 is the ASCII NAK. The transfer that brought it worked, so its status stays 0 and it has
    // no comment: the refusal is only in the data.
    if (s.interface == 0 && s.urb == "'C'" && s.endpoint == "0x81" &&
        s.bytes.find('\x15') != std::string::npos) {
      refused = true;
      EXPECT_EQ(s.status, "0");
      EXPECT_EQ(s.comment, "");
    }
  }
  EXPECT_TRUE(refused) << "no NAK in an answer";
}

TEST_F(RecordingTest, OverUsbItHoldsTheDescriptorsAndTheBusAndAnUnplugIsSeen) {
  if (!Installed("/usr/bin/umockdev-run")) {
    TQ_SKIP_UNLESS_CI("umockdev is not installed");
  }
  // Here the simulator is the parent: it takes the options before "--", and what follows is the
  // tool's command line. One RunToEnd therefore covers both.
  std::vector<std::string> args{ProgramPath("rv38-sim"), "--usb", "--log=" + (dir_ / "commands.log")};
  for (const std::string& o : QuickScanner({"--disconnect-after-line=20"})) {
    args.push_back(o);
  }
  args.insert(args.end(), {"--", ProgramPath("rv38-update-cli"), "--accept-terms", "--yes", "--json"});
  RunToEnd(args, {.out = dir_ / "out.txt", .err = dir_ / "err.txt"}, kRunLimit);

  int status = -1;
  std::string said;
  const std::vector<Shown> shown = Read(TheRecording(), &status, &said);
  EXPECT_EQ(status, 0) << said;
  std::size_t descriptors = 0;
  bool unplugged = false;
  for (const Shown& s : shown) {
    // These completions are known by their comment, which says that no such request went to the
    // device. They are on 0x80, as a real read of descriptors would be.
    if (s.comment == "descriptors at open (not sent to the device)" && s.urb == "'C'") {
      ++descriptors;
      EXPECT_EQ(s.endpoint, "0x80");
    }
    unplugged = unplugged || (s.urb == "'C'" && s.status == "-19" && s.comment == "unplugged");
  }
  // The device's and the configuration's, at the open.
  EXPECT_GE(descriptors, 2u);
  EXPECT_TRUE(unplugged);
  EXPECT_THAT(Events(shown).front(), ::testing::StartsWith("open path=usb#vid_"));
}

// A file size limit (ulimit -f) answers a larger file with SIGXFSZ, which
// would end the tool: the recording stays within it, and is whole.
TEST_F(RecordingTest, AFileSizeLimitKeepsTheRecordingWithinItAndTheUpdateGoesOn) {
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner()));
  // sh -c takes the first argument after the script as $0 and the rest as $@, so exec puts the
  // tool in the shell's place, with the limit inherited and its own exit status returned. The
  // scanner was started outside the shell and is not limited.
  const auto status = RunToEnd({"/bin/sh", "-c", "ulimit -f 2048; exec \"$0\" \"$@\"",
                                ProgramPath("rv38-update-cli"), "--accept-terms", "--yes", "--json"},
                               {.out = dir_ / "out.txt", .err = dir_ / "err.txt"}, kRunLimit);
  ASSERT_EQ(status, std::optional<int>(0)) << ReadFile(dir_ / "err.txt");
  const std::string file = TheRecording();
  // The unit of ulimit -f is 512 bytes in POSIX and 1024 in some shells. The bound takes the
  // larger, 2 MiB, and so holds for both.
  EXPECT_LE(fs::file_size(file), 2048u * 1024u);
  int read = -1;
  std::string said;
  const std::vector<Shown> shown = Read(file, &read, &said);
  EXPECT_EQ(read, 0) << said;
  const auto events = Events(shown);
  ASSERT_GE(events.size(), 2u);
  // The last but one: the note on what was left out comes just before the end event, so both still
  // found room in the full file.
  EXPECT_THAT(events[events.size() - 2],
              ::testing::AllOf(::testing::StartsWith("note text="),
                               ::testing::EndsWith(" packets after the recording was full are left out")));
  EXPECT_EQ(events.back(), "end reason=updated exit=0");
}

TEST_F(RecordingTest, AFolderThatCannotBeUsedIsToldOnceAndTheUpdateGoesOn) {
  fs::create_directories(fs::path(recordings()).parent_path());
  // A plain file where the folder should be, so it can be neither created nor opened. The
  // temporary stream closes at the end of the statement, before the tool starts.
  std::ofstream(recordings()) << "not a folder";
  SimProcess scanner(dir_ / "commands.log");
  ASSERT_TRUE(scanner.Start(QuickScanner()));
  ASSERT_EQ(RunTool(), std::optional<int>(0)) << ReadFile(dir_ / "err.txt");
  const std::string out = ReadFile(dir_ / "out.txt");
  const std::string event =
      R"({"event":"recording","state":"off","path":")" + recordings() + R"(","reason":"no-folder"})";
  std::size_t events = 0;
  for (const std::string& line : Split(out, '\n')) {
    // Whole lines are compared, so the event has to match exactly, with its path and reason, and a
    // repeat would be counted.
    events += line == event ? 1 : 0;
  }
  EXPECT_EQ(events, 1u) << out;
  EXPECT_THAT(out, HasSubstr(R"({"event":"result","reason":"updated","exit":0})"));
  const std::string err = ReadFile(dir_ / "err.txt");
  const std::string note = "スキャナとのやり取りの記録 " + recordings() + " を書けません";
  // The first and the last occurrence being the same means there is no second one. That also holds
  // when there is none, as both are then npos, which the next check rules out.
  EXPECT_EQ(err.find(note), err.rfind(note)) << err;
  EXPECT_NE(err.find(note), std::string::npos) << err;
}

} // namespace
} // namespace tq::test
