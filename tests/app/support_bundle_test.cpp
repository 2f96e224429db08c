/*
 * Checks what a support bundle takes from a user's folders and how it is written out as an
 * archive. SupportBundle lays out a small world of logs, settings, history and recordings, mixed
 * with things that must stay out, and Sources points GatherBundle at it; those tests inspect the
 * bundle in memory. SupportBundleWrite reuses that world but goes through WriteBundle, then looks
 * at the result code, the folder and the members that tar extracts. A marker text planted in
 * places the bundle must not read shows up in a member if one of them was read after all.
 */
#include "app/support_bundle.h"
#include "platform/fake/virtual_clock.h"
#include "tests/support/child_process.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The support bundle as it is gathered from the user's files and written:
// what it takes, what it leaves alone, and where it may go.
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Planted in secret.txt and notes.txt, and searched for in the members afterwards; finding it
// means that a wrong file was read or a link followed.
constexpr char kSecret[] = "the user's own secret, never in a bundle";
// Escapes, NUL, bytes that are no UTF-8, a line end of the other kind.
const std::string kHostile = std::string("\x1b]0;owned\x07\0\xff\xfe\r\n\"}\n", 17);

// Each test gets the whole set of files from SetUp and then changes only what it is about. The
// path helpers build on the folders of RuntimeDirTest, so the user's real files are not involved.
class SupportBundle : public tq::test::RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    fs::create_directories(bin());
    fs::create_directories(recordings());
    fs::create_directories(configHome() + "/rv38-update");
    tq::test::WriteFile(dir_ / "secret.txt", kSecret);
    // Beside the programs, whose folder this user may write: their logs and switches.
    tq::test::WriteFile(bin() + "/rv38-update-cli.log", "cli log" + kHostile);
    tq::test::WriteFile(bin() + "/rv38-update.log", "windowed log" + kHostile);
    tq::test::WriteFile(bin() + "/rv38-update-cli.ini", "[ErrorLog]\nEnable=1\n");
    tq::test::WriteFile(history(), "{\"serial\":\"" + kHostile + "\"}\n");
    tq::test::WriteFile(configHome() + "/rv38-update/scanner.ini", "[Usb]\nVendorId=1a2b\n");
    tq::test::WriteFile(recordings() + "/2026-12-18.pcapng", "pcapng" + kHostile);
    // This and the next three entries must not be taken: a wrong extension, a link, a folder and a
    // pipe. The last three end in .pcapng, so the name alone cannot rule them out.
    tq::test::WriteFile(recordings() + "/notes.txt", kSecret);
    fs::create_symlink(dir_ / "secret.txt", recordings() + "/link.pcapng");
    fs::create_directories(recordings() + "/folder.pcapng");
    // An ordinary blocking open of a pipe for reading waits for a writer, and there is none here,
    // so code that opened it would hang.
    ASSERT_EQ(::mkfifo((recordings() + "/fifo.pcapng").c_str(), 0600), 0);
    // Each unsuitable character becomes one underscore in the member's name: line feed, escape,
    // bracket and space turn this into bad___1m_name.pcapng.
    tq::test::WriteFile(recordings() + "/bad\n\x1b[1m name.pcapng", "odd name");
  }

  std::string bin() const { return dir_ / "bin"; }
  std::string history() const { return stateHome() + "/rv38-update/history.jsonl"; }
  std::string recordings() const { return stateHome() + "/rv38-update/recordings"; }

  BundleSources Sources() const {
    BundleSources s;
    s.versionText = "rv38-update-cli 1.0\n";
    s.listText = "USB ベンダー ID: 1a2b\n";
    s.vendor =
        VendorSetting{0x1a2b, VendorSetting::Source::kUserFile, configHome() + "/rv38-update/scanner.ini"};
    s.facts = {{"qt", "6.4.2"}};
    // No such file is created; its folder and name are enough to find the logs and switches beside
    // it.
    s.programFile = bin() + "/rv38-update-cli";
    s.historyPath = history();
    s.recordingsFolder = recordings();
    return s;
  }

  // The members by name, below the root.
  static std::map<std::string, std::string> Members(const Bundle& bundle) {
    std::map<std::string, std::string> members;
    for (const platform::ArchiveMember& m : bundle.members) {
      EXPECT_TRUE(m.name.starts_with(bundle.root + "/")) << m.name;
      // Cuts off the root and the slash after it, so root/list.txt becomes list.txt. The map sorts
      // by name, so the order of the members in the bundle is lost here.
      members[m.name.substr(bundle.root.size() + 1)] = m.bytes;
    }
    return members;
  }
};

// The full list of names is compared, so an extra member fails the test just as a missing one
// does. Contents are compared byte for byte, including the NUL and the bytes that are no UTF-8.
TEST_F(SupportBundle, HoldsEachSourceAsItIsAndNothingElseOfTheUsers) {
  const Bundle bundle = GatherBundle(Sources(), "rv38-update-report-20261218-1105", 0);
  const std::map<std::string, std::string> members = Members(bundle);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : members) {
    names.push_back(name);
  }
  // Sorted by byte value, as the map yields them: settings.txt comes before settings/ because a
  // dot sorts before a slash.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "contents.txt", "history.jsonl", "list.txt", "logs/rv38-update-cli.log",
                       "logs/rv38-update.log", "recordings/2026-12-18.pcapng",
                       "recordings/bad___1m_name.pcapng", "settings.txt", "settings/rv38-update-cli.ini",
                       "settings/user/scanner.ini", "system.txt", "version.txt"}));
  EXPECT_EQ(members.at("version.txt"), "rv38-update-cli 1.0\n");
  EXPECT_EQ(members.at("list.txt"), "USB ベンダー ID: 1a2b\n");
  EXPECT_EQ(members.at("history.jsonl"), tq::test::ReadFile(history()));
  EXPECT_EQ(members.at("logs/rv38-update-cli.log"), "cli log" + kHostile);
  EXPECT_EQ(members.at("logs/rv38-update.log"), "windowed log" + kHostile);
  EXPECT_EQ(members.at("recordings/2026-12-18.pcapng"), "pcapng" + kHostile);
  EXPECT_EQ(members.at("settings/user/scanner.ini"), "[Usb]\nVendorId=1a2b\n");
  // The settings in effect, the places looked at and the system's facts.
  EXPECT_NE(members.at("settings.txt").find("vendor id: 1a2b\nvendor id source: user-file\n"),
            std::string::npos);
  EXPECT_NE(
      members.at("settings.txt").find(systemConfig() + "/rv38-update/scanner.ini  (the machine's)  missing"),
      std::string::npos);
  EXPECT_NE(members.at("system.txt").find("system: Linux "), std::string::npos);
  EXPECT_NE(members.at("system.txt").find("libusb: "), std::string::npos);
  EXPECT_NE(members.at("system.txt").find("qt: 6.4.2\n"), std::string::npos);
  EXPECT_NE(members.at("system.txt").find("/usr/lib/udev/rules.d/60-rv38-update.rules"), std::string::npos);
  for (const auto& [name, bytes] : members) {
    EXPECT_EQ(bytes.find(kSecret), std::string::npos) << name;
  }
  // The contents name what was looked at and left alone.
  EXPECT_NE(members.at("contents.txt").find(bin() + "/rv38-update.ini: missing"), std::string::npos);
}

// Entries and members run in parallel: index i describes the same file in both, with the root only
// in the member's name. The sizes are asserted first because the loop indexes both lists.
TEST_F(SupportBundle, EntriesTellEachMembersKindAndSize) {
  const Bundle bundle = GatherBundle(Sources(), "root", 0);
  ASSERT_EQ(bundle.entries.size(), bundle.members.size());
  EXPECT_EQ(bundle.entries.front().name, "contents.txt");
  for (std::size_t i = 0; i < bundle.entries.size(); ++i) {
    EXPECT_EQ("root/" + bundle.entries[i].name, bundle.members[i].name);
    EXPECT_EQ(bundle.entries[i].bytes, bundle.members[i].bytes.size());
    EXPECT_FALSE(bundle.entries[i].cut());
  }
  const auto kindOf = [&](const std::string& name) {
    const auto it = std::find_if(bundle.entries.begin(), bundle.entries.end(),
                                 [&](const BundleEntry& e) { return e.name == name; });
    // Returns a word for an absent entry instead of dereferencing end(), so the comparison fails
    // with a readable message.
    return it == bundle.entries.end() ? std::string("missing") : std::string(BundleKindWord(it->kind));
  };
  EXPECT_EQ(kindOf("logs/rv38-update.log"), "log");
  EXPECT_EQ(kindOf("settings/rv38-update-cli.ini"), "log-settings");
  EXPECT_EQ(kindOf("settings/user/scanner.ini"), "vendor-settings");
  EXPECT_EQ(kindOf("recordings/2026-12-18.pcapng"), "recording");
  EXPECT_EQ(kindOf("history.jsonl"), "history");
}

// Three places are replaced by links: the history file, a log and the recordings folder. The
// targets are readable and hold the marker text, so following any of them would show.
TEST_F(SupportBundle, LinksInPlaceOfItsFilesAreNotFollowed) {
  fs::remove(history());
  fs::create_symlink(dir_ / "secret.txt", history());
  fs::remove(bin() + "/rv38-update.log");
  fs::create_symlink(dir_ / "secret.txt", bin() + "/rv38-update.log");
  // The recordings folder itself a link to a folder of other files.
  fs::create_directories(dir_ / "elsewhere");
  tq::test::WriteFile(dir_ / "elsewhere/x.pcapng", kSecret);
  // remove_all does not follow links, so link.pcapng goes away but the secret.txt it points to
  // stays in place for the other two links.
  fs::remove_all(recordings());
  fs::create_directory_symlink(dir_ / "elsewhere", recordings());

  const Bundle bundle = GatherBundle(Sources(), "root", 0);
  const std::map<std::string, std::string> members = Members(bundle);
  EXPECT_EQ(members.count("history.jsonl"), 0u);
  EXPECT_EQ(members.count("logs/rv38-update.log"), 0u);
  EXPECT_EQ(members.count("recordings/x.pcapng"), 0u);
  for (const auto& [name, bytes] : members) {
    EXPECT_EQ(bytes.find(kSecret), std::string::npos) << name;
  }
  EXPECT_NE(members.at("contents.txt").find(history() + ": not included"), std::string::npos);
}

// Both files are 100 bytes over the cap. The words at their ends are needed because a run of one
// repeated letter would look the same whichever end was cut.
TEST_F(SupportBundle, ALargeFileIsCutAndSaysSo) {
  // A log keeps its newest lines, a recording its start.
  std::string log(kBundleFileCap + 100, 'o');
  log.replace(0, 5, "first");
  log.replace(log.size() - 4, 4, "last");
  tq::test::WriteFile(bin() + "/rv38-update-cli.log", log);
  std::string recording(kBundleFileCap + 100, 'r');
  recording.replace(0, 5, "start");
  tq::test::WriteFile(recordings() + "/2026-12-18.pcapng", recording);

  const Bundle bundle = GatherBundle(Sources(), "root", 0);
  const std::map<std::string, std::string> members = Members(bundle);
  // Dropping the first 100 bytes removes "first" and leaves exactly kBundleFileCap bytes, ending
  // in "last".
  EXPECT_EQ(members.at("logs/rv38-update-cli.log"), log.substr(100));
  EXPECT_EQ(members.at("recordings/2026-12-18.pcapng"), recording.substr(0, kBundleFileCap));
  // An entry's size is that of the file on disk and bytes is what was kept, here 8388708 and
  // 8388608.
  const auto cut = std::count_if(bundle.entries.begin(), bundle.entries.end(), [](const BundleEntry& e) {
    return e.cut() && e.size == kBundleFileCap + 100 && e.bytes == kBundleFileCap;
  });
  EXPECT_EQ(cut, 2);
  EXPECT_NE(members.at("contents.txt").find("(cut: the last 8388608 of 8388708 bytes)"), std::string::npos);
}

// The third field does not reach the name: in the first case 5 is skipped and 18 is the day.
// Seconds are dropped, not rounded, so 11:05:59.999 stays 1105, and single digits are padded, as
// in 0102-0304.
TEST(SupportBundleName, IsTheToolsNameAndTheLocalMinute) {
  EXPECT_EQ(BundleBaseName({2026, 12, 5, 18, 11, 5, 59, 999}), "rv38-update-report-20261218-1105");
  EXPECT_EQ(BundleBaseName({2027, 1, 5, 2, 3, 4, 0, 0}), "rv38-update-report-20270102-0304");
}

// The -cli ending is added or removed ahead of a .exe extension, and the folder stays the same. A
// name that is neither of the two programs gives an empty string.
TEST(SupportBundleSibling, IsTheOtherProgramBesideIt) {
  const struct {
    std::string own;
    std::string sibling;
  } cases[] = {
      {"/usr/bin/rv38-update-cli", "/usr/bin/rv38-update"},
      {"/usr/bin/rv38-update", "/usr/bin/rv38-update-cli"},
      {"/opt/t/rv38-update.exe", "/opt/t/rv38-update-cli.exe"},
      {"/opt/t/rv38-update-headless", ""}, // a test build has no sibling
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SiblingProgramFile(c.own), c.sibling) << c.own;
  }
}

class SupportBundleWrite : public SupportBundle {
protected:
  // The archive's members as tar extracts them.
  std::map<std::string, std::string> Extracted(const std::string& archive) {
    // Each call extracts into a new folder, x-1, x-2 and so on, so files of an earlier archive
    // cannot mix with those of a later one.
    const std::string out = dir_ / ("x-" + std::to_string(++extractions_));
    fs::create_directories(out);
    // The paths go in as $0 and $1 rather than into the command text, so the shell does not parse
    // them. What tar prints to its error output is kept for the failure message.
    EXPECT_EQ(tq::test::RunToEnd({"/bin/sh", "-c", "exec tar -xzf \"$0\" -C \"$1\"", archive, out},
                                 {.err = dir_ / "tar.err"}, 30s),
              0)
        << tq::test::ReadFile(dir_ / "tar.err");
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file()) {
        files[fs::relative(e.path(), out).string()] = tq::test::ReadFile(e.path().string());
      }
    }
    return files;
  }

  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  int extractions_ = 0;
};

// The virtual clock holds both writes to the same minute, which forces the name clash: the second
// archive gets -2 before its extension and the first keeps its name.
TEST_F(SupportBundleWrite, TheDefaultNameIsNeverWrittenOver) {
  platform::fake::VirtualClock clock(1000, {2026, 12, 5, 18, 11, 5, 7, 0});
  const std::string out = dir_ / "out";
  fs::create_directories(out);
  const BundleWritten first = WriteBundle(Sources(), std::nullopt, out);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.path, out + "/rv38-update-report-20261218-1105.tar.gz");
  const BundleWritten second = WriteBundle(Sources(), std::nullopt, out);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.path, out + "/rv38-update-report-20261218-1105-2.tar.gz");
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"rv38-update-report-20261218-1105-2.tar.gz",
                                                    "rv38-update-report-20261218-1105.tar.gz"}));
  // Only the owner may read or write the archive, since it holds the user's logs and recordings.
  EXPECT_EQ((fs::status(first.path).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  const std::map<std::string, std::string> files = Extracted(first.path);
  const std::string root = "rv38-update-report-20261218-1105/";
  EXPECT_EQ(files.at(root + "logs/rv38-update-cli.log"), "cli log" + kHostile);
  EXPECT_EQ(files.at(root + "history.jsonl"), tq::test::ReadFile(history()));
  // One extracted file for each entry, contents.txt included, so nothing is in the archive that
  // the entries do not list.
  EXPECT_EQ(files.size(), first.entries.size());
}

// A path that was asked for gets no -2 variant; the result is kExists and the path comes back
// unchanged.
TEST_F(SupportBundleWrite, AFileOrLinkAtTheNameAskedForIsLeftAsItIs) {
  const std::string file = dir_ / "mine.tar.gz";
  tq::test::WriteFile(file, "mine");
  const std::string link = dir_ / "link.tar.gz";
  // A check that follows links would find nothing at this name, and a plain create would then
  // write through to target.tar.gz. The last expectation shows that this did not happen.
  fs::create_symlink(dir_ / "target.tar.gz", link); // leads nowhere yet
  for (const std::string& path : {file, link}) {
    const BundleWritten written = WriteBundle(Sources(), path, dir_.path());
    EXPECT_EQ(written.result, BundleWritten::Result::kExists) << path;
    EXPECT_EQ(written.path, path);
  }
  EXPECT_EQ(tq::test::ReadFile(file), "mine");
  EXPECT_FALSE(fs::exists(dir_ / "target.tar.gz"));
}

// Two different failures: a folder that does not exist gives kNoFolder, one that may not be
// written gives kNotPermitted.
TEST_F(SupportBundleWrite, AFolderItCannotWriteLeavesNothing) {
  const BundleWritten missing = WriteBundle(Sources(), dir_ / "no/such/folder/b.tar.gz", dir_.path());
  EXPECT_EQ(missing.result, BundleWritten::Result::kNoFolder);
  const std::string closed = dir_ / "closed";
  fs::create_directories(closed);
  // Permission bits do not hold back the superuser, so this part would not fail as expected if run
  // as root.
  tq::test::AsOrdinaryUser(
      [&] {
        // Read and execute stay on so that is_empty can still list the folder; only creating files
        // in it is ruled out.
        fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
        const BundleWritten written = WriteBundle(Sources(), std::nullopt, closed);
        EXPECT_EQ(written.result, BundleWritten::Result::kNotPermitted);
        // The path is filled in even on failure. No virtual clock is set here, so only the part
        // before the date is compared.
        EXPECT_TRUE(written.path.starts_with(closed + "/rv38-update-report-")) << written.path;
        EXPECT_TRUE(fs::is_empty(closed));
      },
      dir_.path());
}

} // namespace
