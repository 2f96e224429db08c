/*
 * Runs the built program with --report and compares what lands on disk, what is printed and the
 * exit status. The fixture adds two things to the common one: starting the program in a chosen
 * folder, and unpacking a bundle into a map from member name to content. Tests that succeed read
 * the archive back through that map and compare it with source files or with the output of
 * separate runs; tests of refusals check the exact lines and that no bundle was left behind.
 */
#include "tests/console/cli_process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// rv38-update-cli --report as a process: where the bundle goes, what it
// holds (the same texts as --version and --list, the user's files as they
// are), and its endings.
namespace {

using namespace cli_test;
using namespace std::chrono_literals;

class ReportProcess : public CliProcess {
protected:
  // The program started in `folder`.
  CliRun RunIn(const std::string& folder, const std::vector<std::string>& options) {
    // The shell takes the folder as $0 and the program with its options as "$@", so none of them
    // needs quoting inside the script. exec puts the program in the shell's place, which makes the
    // awaited status its own; if cd fails, the program is not started.
    std::vector<std::string> args{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder,
                                  Bin("rv38-update-cli")};
    args.insert(args.end(), options.begin(), options.end());
    tq::test::ChildProcess cli(args, {.out = dir_ / "cli.out", .err = dir_ / "cli.err"});
    CliRun run;
    EXPECT_TRUE(cli.started());
    // A wait that yields no status becomes -1, which equals none of the statuses expected here (0,
    // 1 and 2).
    run.status = cli.Wait(120s).value_or(-1);
    run.lines = tq::test::SplitLines(tq::test::ReadFile(dir_ / "cli.out"));
    run.err = tq::test::ReadFile(dir_ / "cli.err");
    return run;
  }

  // The bundle's files by their name below its root folder.
  std::map<std::string, std::string> Extract(const std::string& archive) {
    const std::string out = dir_ / "extracted";
    // Emptied first, so members of an earlier extraction cannot be counted with this one's.
    fs::remove_all(out);
    fs::create_directories(out);
    EXPECT_EQ(tq::test::RunToEnd({"/bin/sh", "-c", "exec tar -xzf \"$0\" -C \"$1\"", archive, out},
                                 {.err = dir_ / "tar.err"}, 30s),
              0)
        << tq::test::ReadFile(dir_ / "tar.err");
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file()) {
        const std::string name = fs::relative(e.path(), out).string();
        // Cuts the root folder, whose name differs from run to run: "root/recordings/one.pcapng"
        // becomes "recordings/one.pcapng". For a name without a slash, find gives npos, npos + 1
        // wraps to 0 and the whole name stays.
        files[name.substr(name.find('/') + 1)] = tq::test::ReadFile(e.path().string());
      }
    }
    return files;
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    // Undoes the splitting into lines so that output can be compared with a file: {"a", "b"} gives
    // "a\nb\n". The last line gets its newline too.
    std::string all;
    for (const std::string& line : lines) {
      all += line + "\n";
    }
    return all;
  }
};

TEST_F(ReportProcess, WritesTheBundleInTheCurrentFolderAndSaysWhatItHolds) {
  StartSimulator();
  // What a session leaves: its history (the confirmation refused).
  ASSERT_EQ(RunCli({"--accept-terms", "--json"}).status, 1);
  const std::string recordings = stateHome() + "/rv38-update/recordings";
  fs::create_directories(recordings);
  // The length is given because the fifth byte is a NUL, where a plain C string would end after
  // four bytes. The NUL and the escape sequence show later whether the recording was packed byte
  // for byte.
  tq::test::WriteFile(recordings + "/one.pcapng", std::string("\x0a\x0d\x0d\x0a\0\x1b[31m", 10));
  const CliRun version = RunCli({"--version"});
  const CliRun list = RunCli({"--list"});

  // A fresh folder, so the one entry found in it afterwards must come from this run.
  const std::string folder = dir_ / "here";
  fs::create_directories(folder);
  const CliRun run = RunIn(folder, {"--report"});
  ASSERT_EQ(run.status, 0) << Dump(run);
  ASSERT_FALSE(run.lines.empty());
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(folder)) {
    written.push_back(e.path().string());
  }
  ASSERT_EQ(written.size(), 1u);
  const std::string name = fs::path(written[0]).filename().string();
  // The prefix has 19 characters and the suffix 7, so a size of 39 leaves 13 for the part that
  // varies.
  EXPECT_TRUE(name.starts_with("rv38-update-report-") && name.ends_with(".tar.gz") && name.size() == 39)
      << name;
  // The program was given no path, yet the message has to name the file with its folder.
  EXPECT_EQ(run.lines[0], "サポート用の情報を " + written[0] + " に保存しました。");
  EXPECT_TRUE(Has(run, "  history.jsonl  アップデートの記録")) << Dump(run);
  EXPECT_TRUE(Has(run, "  recordings/one.pcapng  スキャナとの通信の記録")) << Dump(run);
  EXPECT_NE(run.lines.back().find("シリアル番号"), std::string::npos);

  const std::map<std::string, std::string> files = Extract(written[0]);
  // --version and --list said the same as when asked alone.
  EXPECT_EQ(files.at("version.txt"), Joined(version.lines));
  EXPECT_EQ(files.at("list.txt"), Joined(list.lines));
  EXPECT_NE(files.at("list.txt").find("SIM000001"), std::string::npos);
  EXPECT_EQ(files.at("history.jsonl"), tq::test::ReadFile(stateHome() + "/rv38-update/history.jsonl"));
  EXPECT_NE(files.at("history.jsonl").find("\"outcome\":\"cancelled\""), std::string::npos);
  EXPECT_EQ(files.at("recordings/one.pcapng"), std::string("\x0a\x0d\x0d\x0a\0\x1b[31m", 10));
  EXPECT_NE(files.at("settings.txt").find("vendor id source: build"), std::string::npos);
  EXPECT_EQ(files.count("system.txt"), 1u);
  // Nothing was sent to the scanner but --list's inquiry: no download.
  EXPECT_EQ(Commands().find("PD"), std::string::npos);
}

TEST_F(ReportProcess, JsonTellsEachMemberAndTheFile) {
  const std::string file = dir_ / "bundle.tar.gz";
  const CliRun run = RunCli({"--report=" + file, "--json"});
  ASSERT_EQ(run.status, 0) << Dump(run);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(run.lines.back(), ResultLine("reported", 0, ",\"file\":\"" + file + "\""));
  // rfind with position 0 tests for a prefix; the text stops before the byte count, which is not
  // fixed here.
  EXPECT_EQ(run.lines.front().rfind(
                R"({"event":"report-member","name":"contents.txt","what":"contents","bytes":)", 0),
            0u)
      << Dump(run);
  std::size_t members = 0;
  for (const std::string& line : run.lines) {
    members += line.starts_with(R"({"event":"report-member")") ? 1 : 0;
  }
  // One event for each regular file in the archive: a file packed without an event, or an event
  // without a file, makes the two numbers differ.
  EXPECT_EQ(members, Extract(file).size());
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(ReportProcess, ABundleItCannotWriteIsToldAndLeavesNothing) {
  tq::test::WriteFile(dir_ / "taken.tar.gz", "mine");
  const struct {
    std::string file;
    std::string why;
  } cases[] = {
      {dir_ / "taken.tar.gz", "同じ名前のファイルがすでにあります（上書きはしません）"},
      {dir_ / "missing/b.tar.gz", "フォルダがありません"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli({"--report=" + c.file, "--json"});
    const std::string message = "サポート用の情報を " + c.file + " に保存できませんでした: " + c.why;
    EXPECT_EQ(run.status, 1) << Dump(run);
    // The result is the sole line, so no member may be announced before the failure. The same
    // message is also expected on standard error, even with --json.
    ASSERT_EQ(run.lines.size(), 1u) << Dump(run);
    EXPECT_EQ(run.lines[0], ResultLine("report-unwritable", 1,
                                       ",\"file\":\"" + c.file + "\",\"message\":\"" + message + "\""));
    EXPECT_EQ(run.err, "rv38-update-cli: " + message + "\n");
  }
  EXPECT_EQ(tq::test::ReadFile(dir_ / "taken.tar.gz"), "mine");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(ReportProcess, ARefusedSettingIsReportedNotARefusal) {
  fs::create_directories(configHome() + "/rv38-update");
  // A USB vendor ID has 16 bits, four hex digits at most; this one has five. The bundle must carry
  // the refused file unchanged.
  tq::test::WriteFile(configHome() + "/rv38-update/scanner.ini", "[Usb]\nVendorId=12345\n");
  const std::string file = dir_ / "bundle.tar.gz";
  const CliRun run = RunCli({"--report=" + file});
  ASSERT_EQ(run.status, 0) << Dump(run);
  const std::map<std::string, std::string> files = Extract(file);
  EXPECT_NE(files.at("settings.txt").find("vendor id: refused: "), std::string::npos);
  EXPECT_EQ(files.at("settings/user/scanner.ini"), "[Usb]\nVendorId=12345\n");
  EXPECT_EQ(files.count("list.txt"), 0u);
}

TEST_F(ReportProcess, BesideAnotherCommandItIsRefused) {
  for (const std::vector<std::string>& line :
       std::vector<std::vector<std::string>>{{"--report", "--list", "--json"},
                                             {"--history", "--report", "--json"},
                                             {"--report", "--yes", "--json"}}) {
    // Started in the test's own folder because a bare --report writes to the current one; the loop
    // at the end would find a bundle there.
    const CliRun run = RunIn(dir_.path(), line);
    EXPECT_EQ(run.status, 2) << Dump(run);
    EXPECT_EQ(run.lines, std::vector<std::string>{ResultLine("usage", 2)});
    EXPECT_NE(run.err.find("--report は "), std::string::npos) << run.err;
  }
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with("rv38-update-report-")) << e.path();
  }
}

} // namespace
