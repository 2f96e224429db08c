// A session's recording as a file: made at the first open and named as the
// document says, whole after every transfer (what a killed program leaves),
// cut to its size at the end, its bytes cut past its limit and its packets
// left out past its end, older recordings removed to keep the bound but
// never one being written, and a file that cannot be made told once while
// the session goes on.
#include "app/context.h"
#include "platform/clock.h"
#include "platform/process_facts.h"
#include "platform/recording_file.h"
#include "tests/support/temp_dir.h"
#include "tests/transport/support/pcapng_reader.h"
#include "transport/recording/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// 2024-05-06 07:08:09.5 UTC, and no real time anywhere.
constexpr std::uint64_t kStart = 1714979289'500000ull;

// Time stands still here unless a test moves it: Sleep returns at once and the tick count stays 0.
// LocalTime gives an empty date, so an expected name or start time with a real date in it can only
// have come from UtcMicroseconds.
class FixedClock final : public platform::Clock {
public:
  platform::DWORD TickCount() override { return 0; }
  void Sleep(platform::DWORD) override {}
  platform::SYSTEMTIME LocalTime() override { return {}; }
  std::uint64_t UtcMicroseconds() override { return now; }
  std::uint64_t now = kStart;
};

// One call of the recorder's callback, kept so that a test can check the reason and the number of
// calls.
struct Told {
  std::string path;
  recording::OffReason why;
};

class RecorderTest : public ::testing::Test {
protected:
  // The folder must exist and be writable by its owner alone before a recorder opens in it, since
  // a folder that others can write to is refused (see kFolderOthersWrite). Replacing the
  // permissions drops whatever group and other bits the umask let through.
  void SetUp() override {
    context_.UseClock(clock_);
    fs::create_directories(folder());
#ifndef _WIN32
    fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
#endif
  }

  std::string folder() const {
    return dir_ / "recordings";
  }
  // Uses kStart and not clock_.now, because a recording is named by the time its recorder was
  // made, even when the clock moves on before the first open.
  std::string fileName() const {
    return recording::FileName(kStart, platform::CurrentProcessId(), "rv38-update-cli");
  }
  std::string filePath() const {
    return (fs::path(folder()) / fileName()).string();
  }

  // An empty where means the fixture's own folder. The callback holds this, so a recorder must not
  // outlive the fixture; the tests keep it in a local variable.
  std::unique_ptr<recording::Recorder> MakeRecorder(recording::Limits limits = {}, std::string where = {}) {
    recording::SessionFacts facts;
    facts.program = "rv38-update-cli";
    facts.version = "1.4.0";
    facts.system = "TestOS 1";
    facts.comments = {{"firmware1", "V16  sha256 00"}};
    // These facts come from a call and not a stored value. In the file they stand after
    // facts.comments and before the system line.
    facts.late = [] {
      return std::vector<std::pair<std::string, std::string>>{{"vendor-id", "0x1a2b (build)"}};
    };
    return std::make_unique<recording::Recorder>(
        facts, where.empty() ? folder() : where,
        [this](const std::string& path, recording::OffReason why) {
          told_.push_back({path, why});
        },
        limits);
  }

  // The file as a reader finds it now: every block whole.
  std::vector<PcapngBlock> Whole(const std::string& path) {
    // A file that does not parse fails the test with the reader's reason and yields an empty
    // vector. ASSERT cannot be used here, as it works only in functions that return void.
    std::string why;
    const auto blocks = ReadBlocks(ReadBytes(path), &why);
    EXPECT_TRUE(blocks.has_value()) << why;
    return blocks.value_or(std::vector<PcapngBlock>{});
  }

  // Interface 1 carries the events and interface 0 the USB traffic. An event's packet data is its
  // text with no header before it, so the bytes become the string as they are.
  static std::vector<std::string> Events(const std::vector<PcapngBlock>& blocks) {
    std::vector<std::string> events;
    for (const PcapngPacket& p : Packets(blocks)) {
      if (p.interface == 1) {
        events.emplace_back(p.data.begin(), p.data.end());
      }
    }
    return events;
  }

  TempDir dir_;
  Context context_;
  FixedClock clock_;
  std::vector<Told> told_;
  // Left as it is, it adds no descriptor packets at the open, and the packet counts in the tests
  // rely on that. A test that wants descriptors fills them in before Opened.
  platform::DeviceFacts device_;
};

TEST_F(RecorderTest, IsMadeAtTheFirstOpenNamedByItsStartAndHoldsTheSessionsFacts) {
  auto recorder = MakeRecorder();
  // A note before the first open makes no file and is not held back for later either: the events
  // read below start with the open.
  recorder->Note("before any open");
  EXPECT_TRUE(fs::is_empty(folder()));

  // Two seconds pass between making the recorder and opening. A name or start line taken at the
  // open would say 07:08:11 instead of 07:08:09.
  clock_.now = kStart + 2'000'000;
  recorder->Opened("usb#vid_1a2b&pid_3005#1-2", device_);
  EXPECT_EQ(fileName(),
            "20240506-070809-" + std::to_string(platform::CurrentProcessId()) + "-rv38-update-cli.pcapng");
  ASSERT_TRUE(fs::exists(filePath()));
  EXPECT_EQ(recorder->path(), filePath());
  const auto blocks = Whole(filePath());
  ASSERT_GE(blocks.size(), 3u);
  std::vector<std::string> comments;
  // The options of the section header start at byte 16 of its body, after the byte order mark (4),
  // the version (2 + 2) and the section length (8). Code 1 is a comment and may occur many times.
  for (const auto& [code, value] : Options(blocks[0].body, 16)) {
    if (code == 1) {
      comments.push_back(value);
    }
  }
  EXPECT_THAT(comments, ::testing::ElementsAre("recording: 1", "tool: rv38-update-cli 1.4.0",
                                               "firmware1: V16  sha256 00", "vendor-id: 0x1a2b (build)",
                                               "system: TestOS 1", "started: 2024-05-06T07:08:09Z"));
  EXPECT_THAT(Events(blocks), ::testing::ElementsAre("open path=usb#vid_1a2b&pid_3005#1-2"));
  EXPECT_TRUE(told_.empty());
}

TEST_F(RecorderTest, IsWholeAfterEveryTransferAndCutToItsSizeAtTheEnd) {
  auto recorder = MakeRecorder();
  recorder->Opened("/run/tq/devices/scanner", device_);
  const std::string command = "FD0123\r";
  // The length is given because the answer holds a NUL, at which a plain C string would end.
  const std::string answer("\x06\x00\xff", 3);
  for (int i = 0; i < 3; ++i) {
    // The two counts are the bytes asked for and the bytes moved. Here both are 7, while the
    // answer below asks for 64 and gets 3, and only those 3 may appear in the file.
    recorder->Transfer(device_, false, command.data(), 7, 7, recording::Status::kDone, 0, kStart, kStart + 1);
    recorder->Transfer(device_, true, answer.data(), 64, 3, recording::Status::kDone, 0, kStart + 2,
                       kStart + 3);
    // What a program killed now leaves: everything so far, then the
    // unwritten rest as one block readers pass over.
    const auto blocks = Whole(filePath());
    ASSERT_FALSE(blocks.empty());
    // The file has its full size from the start, and the part not yet used is covered by one block
    // of this type. It has to be right after each transfer, or a reader would run into bytes that
    // are no block.
    EXPECT_EQ(blocks.back().type, recording::kUnwrittenType);
    EXPECT_EQ(fs::file_size(filePath()), recording::kSessionLimit);
    const auto packets = Packets(blocks);
    // One packet for the open event, then a submission and a completion for each of the two
    // transfers in a round: 5, 9 and 13 packets.
    ASSERT_EQ(packets.size(), 1u + 4u * static_cast<std::size_t>(i + 1));
    const PcapngPacket& last = packets.back();
    // The first 64 bytes of a USB packet are its usbmon header, and the transfer's own bytes
    // follow.
    EXPECT_EQ(std::string(last.data.begin() + 64, last.data.end()), answer);
  }
  recorder->Closed("/run/tq/devices/scanner");
  recorder->End("updated", 0);
  const auto blocks = Whole(filePath());
  EXPECT_NE(blocks.back().type, recording::kUnwrittenType);
  EXPECT_THAT(Events(blocks),
              ::testing::ElementsAre("open path=/run/tq/devices/scanner",
                                     "close path=/run/tq/devices/scanner", "end reason=updated exit=0"));
  // The recording is finished once End has run, so a later note changes nothing and the three
  // events stay three.
  recorder->Note("after the end");
  EXPECT_EQ(Events(Whole(filePath())).size(), 3u);
}

TEST_F(RecorderTest, HostileBytesAndEndingsKeepTheFileWhole) {
  auto recorder = MakeRecorder();
  device_.bus = 1;
  device_.address = 9;
  // An 18 byte device descriptor whose vendor and product, low byte first, are 0x1a2b and 0x3005.
  // With the 32 byte configuration descriptor below it makes two control transfers at the open, so
  // four packets.
  device_.deviceDescriptor = {18, 1, 0, 2, 0, 0, 0, 64, 0x2b, 0x1a, 5, 0x30, 0, 1, 1, 2, 0, 1};
  device_.configDescriptor = std::vector<std::uint8_t>(32, 0);
  // The blank and the newline in the path each come back as a question mark, so a path cannot
  // break its line or look like a further field.
  recorder->Opened("usb#vid_1a2b&pid_3005#1-2 with\nblank", device_);
  std::string hostile(200000, '\0');
  // As 131 is odd, its multiples modulo 256 go through every byte value before they repeat, so the
  // answer holds NULs, line ends and block-like bytes alike.
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    hostile[i] = static_cast<char>(i * 131);
  }
  // The asked length is the largest a 32 bit field holds while 200000 bytes arrived. What is
  // copied must follow the second count, or the read would run far past the buffer.
  recorder->Transfer(device_, true, hostile.data(), 0xFFFFFFFFu, static_cast<std::uint32_t>(hostile.size()),
                     recording::Status::kDone, 0, kStart, kStart);
  // A transfer that moved nothing may come with a null buffer.
  recorder->Transfer(device_, true, nullptr, 64, 0, recording::Status::kTimedOut, 0, kStart, kStart);
  // The error number 1167 does not reach the comment, which says just "unplugged". Only kFailed,
  // as in the next call, puts its number into the text.
  recorder->Transfer(device_, false, "PD1\r", 4, 0, recording::Status::kUnplugged, 1167, kStart, kStart);
  recorder->Transfer(device_, false, "DD\r", 3, 0, recording::Status::kFailed, 31, kStart, kStart);
  recorder->OpenFailed("usb#vid_1a2b&pid_3005#1-2", 0x20210001);
  // The session ends without a Closed call, and End still finishes the file.
  recorder->End("failed", 1);

  const auto packets = Packets(Whole(filePath()));
  std::vector<std::string> comments;
  for (const PcapngPacket& p : packets) {
    comments.insert(comments.end(), p.comments.begin(), p.comments.end());
  }
  EXPECT_THAT(
      comments,
      ::testing::ElementsAre(
          "open path=usb#vid_1a2b&pid_3005#1-2?with?blank", "descriptors at open (not sent to the device)",
          "descriptors at open (not sent to the device)", "descriptors at open (not sent to the device)",
          "descriptors at open (not sent to the device)", "timed out", "unplugged", "failed: error 31",
          "open-failed path=usb#vid_1a2b&pid_3005#1-2 status=" + std::to_string(0x20210001),
          "end reason=failed exit=1"));
  // The device descriptor comes back as the control transfer's answer.
  const PcapngPacket& descriptor = packets[2];
  // Packet 0 is the open event, 1 and 2 are the device descriptor's submission and completion, 3
  // and 4 the configuration's, 5 and 6 the hostile answer's.
  EXPECT_EQ(std::vector<std::uint8_t>(descriptor.data.begin() + 64, descriptor.data.end()),
            device_.deviceDescriptor);
  EXPECT_EQ(descriptor.data[11], 9);
  // The hostile answer, whole.
  const PcapngPacket& answer = packets[6];
  EXPECT_EQ(std::string(answer.data.begin() + 64, answer.data.end()), hostile);
  EXPECT_EQ(answer.data[10], 0x81);
}

TEST_F(RecorderTest, PastItsLimitsTransfersLoseTheirBytesThenAreOnlyCounted) {
  recording::Limits limits;
  // The 400 transfers below carry 400000 bytes, so the 16 KiB mark is passed early. Even without
  // data a packet takes at least 96 bytes, and 800 of them are 76800, more than the 65536 allowed,
  // so the stage of leaving packets out is reached too. The room kept for the end lets the last
  // two events still fit.
  limits.session = 64 * 1024;
  limits.cutBytesAt = 16 * 1024;
  limits.endRoom = 4 * 1024;
  auto recorder = MakeRecorder(limits);
  recorder->Opened("/dev/scanner", device_);
  const std::string line(1000, 'S');
  for (int i = 0; i < 400; ++i) {
    recorder->Transfer(device_, false, line.data(), 1000, 1000, recording::Status::kDone, 0, kStart, kStart);
  }
  recorder->End("updated", 0);

  const auto blocks = Whole(filePath());
  EXPECT_LE(fs::file_size(filePath()), limits.session);
  const auto packets = Packets(blocks);
  std::size_t full = 0;
  std::size_t cut = 0;
  for (const PcapngPacket& p : packets) {
    // Picks the submissions, which have 1000 data bytes after the header. The original length
    // stays 1064 when the bytes are cut, so both kinds are found and the captured length tells
    // them apart.
    if (p.interface == 0 && p.original == 64 + 1000) {
      (p.captured == p.original ? full : cut) += 1;
    }
  }
  EXPECT_GT(full, 0u);
  EXPECT_GT(cut, 0u);
  const auto events = Events(blocks);
  // The open, the note that bytes are now cut, the count of packets left out, and the end. Each
  // note is written once, however many transfers it stands for.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_THAT(events[1], HasSubstr("note text=the recording reached 16384 bytes"));
  EXPECT_THAT(events[2],
              ::testing::AllOf(::testing::StartsWith("note text="),
                               ::testing::EndsWith(" packets after the recording was full are left out")));
  EXPECT_EQ(events[3], "end reason=updated exit=0");
}

// Files of earlier sessions, oldest first.
void Plant(const std::string& path, std::size_t bytes) {
  // The stream is a temporary, closed at the end of the statement, so the full size is on disk
  // before a recorder looks. The content is no recording, so removal cannot depend on it.
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

TEST_F(RecorderTest, OlderRecordingsGoToKeepTheBoundButNeverOneBeingWritten) {
  recording::Limits limits;
  // In KiB, the new file at its largest and two planted ones take 256 + 300 + 300 = 856 of 1024,
  // and a third would make 1156. The file being written stays on top of that, so the folder may
  // end above its bound.
  limits.folder = 1024 * 1024;
  limits.session = 256 * 1024;
  const std::string held = (fs::path(folder()) / "20200101-000000-1-rv38-update.pcapng").string();
  // This object lives to the end of the test, so its file is still open for writing when the
  // recorder clears the folder.
  platform::RecordingFile writing = platform::RecordingFile::Create(held, "\0\0\0\0\0\0\0\0\0\0\0\0", 0,
                                                                    300 * 1024, recording::kUnwrittenType);
  ASSERT_TRUE(writing);
  const char* planted[] = {"20200102-000000-2-rv38-update.pcapng", "20200103-000000-3-rv38-update.pcapng",
                           "20200104-000000-4-rv38-update-cli.pcapng",
                           "20200105-000000-5-rv38-update-cli.pcapng"};
  for (const char* name : planted) {
    Plant((fs::path(folder()) / name).string(), 300 * 1024);
  }
  // Alone twice the folder's bound, yet it stays and does not push the recordings out: files not
  // named as recordings are neither removed nor counted.
  Plant((fs::path(folder()) / "notes.txt").string(), 2 * 1024 * 1024);

  auto recorder = MakeRecorder(limits);
  recorder->Opened("/dev/scanner", device_);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder())) {
    left.push_back(entry.path().filename().string());
  }
  // The new one at its largest and the newest two fit; the third newest
  // would not, so it and the older one go; the oldest, being written, stays.
  EXPECT_THAT(left, ::testing::UnorderedElementsAre(
                        "20200101-000000-1-rv38-update.pcapng", "20200104-000000-4-rv38-update-cli.pcapng",
                        "20200105-000000-5-rv38-update-cli.pcapng", "notes.txt", fileName()));
}

#ifndef _WIN32
enum class Spoiled { kFolderIsALink, kFolderIsAFile, kFolderOthersWrite, kLinkAtTheName, kFolderAtTheName };

struct RefusalCase {
  const char* name;
  Spoiled spoiled;
  recording::OffReason why;
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of its
// raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RecorderRefusal : public RecorderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RecorderRefusal, IsToldOnceAndNothingIsWrittenThroughIt) {
  const RefusalCase& c = GetParam();
  // This file stands in for the folder or is what the planted link leads to. Its word must
  // survive, which shows that nothing was written through either.
  const std::string target = dir_ / "target";
  std::ofstream(target) << "keep";
  std::string where = folder();
  switch (c.spoiled) {
  case Spoiled::kFolderIsALink:
    where = dir_ / "linked";
    // The link leads to a folder that is fine in itself, so the link alone is the reason for the
    // refusal.
    fs::create_directory_symlink(folder(), where);
    break;
  case Spoiled::kFolderIsAFile:
    where = target;
    break;
  case Spoiled::kFolderOthersWrite:
    ::chmod(folder().c_str(), 0777);
    break;
  case Spoiled::kLinkAtTheName:
    // The name is known beforehand from the start time and the process id, so it can be taken
    // before the recorder is made.
    fs::create_symlink(target, filePath());
    break;
  case Spoiled::kFolderAtTheName:
    fs::create_directory(filePath());
    break;
  }
  auto recorder = MakeRecorder({}, where);
  recorder->Opened("/dev/scanner", device_);
  recorder->Transfer(device_, false, "FD\r", 3, 3, recording::Status::kDone, 0, kStart, kStart);
  recorder->Closed("/dev/scanner");
  // A second open after the failure must neither try aloud again nor tell again, hence the single
  // entry in told_ below.
  recorder->Opened("/dev/scanner", device_);
  recorder->End("updated", 0);

  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].why, c.why);
  EXPECT_EQ(recorder->path(), "");
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  // In the two cases left out something was planted at that name, so it exists anyway. For the
  // linked folder this looks in the real folder behind the link.
  if (c.spoiled != Spoiled::kFolderAtTheName && c.spoiled != Spoiled::kLinkAtTheName) {
    EXPECT_FALSE(fs::exists(filePath()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, RecorderRefusal,
    ::testing::Values(
        RefusalCase{"FolderIsALink", Spoiled::kFolderIsALink, recording::OffReason::kNoFolder},
        RefusalCase{"FolderIsAFile", Spoiled::kFolderIsAFile, recording::OffReason::kNoFolder},
        RefusalCase{"FolderOthersWrite", Spoiled::kFolderOthersWrite, recording::OffReason::kNoFolder},
        RefusalCase{"LinkAtTheName", Spoiled::kLinkAtTheName, recording::OffReason::kNotRegular},
        RefusalCase{"FolderAtTheName", Spoiled::kFolderAtTheName, recording::OffReason::kNotRegular}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace tq::test
