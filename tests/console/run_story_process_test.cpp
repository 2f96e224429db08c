// What became of a write, as the built console tool tells it in every view:
// the run's own ending, the history, and the next start.
#include "tests/console/cli_process.h"
#include "update/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace cli_test;

constexpr std::size_t kInquiries = 7;

// The commands of a carried image's download: PD, one FD a line, DD.
std::size_t DownloadCommands(int firmware) {
  const std::string_view image = FindFirmwareImage(firmware).text();
  std::size_t lines = 0;
  for (std::size_t at = image.find("\r\n"); at != std::string_view::npos; at = image.find("\r\n", at + 2)) {
    ++lines;
  }
  return 1 + lines + 1;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::string All(const CliRun& run) {
  std::string all;
  for (const std::string& line : run.lines) {
    all += line + "\n";
  }
  return all;
}

using RunStory = CliProcess;

// Firmware 1 went in; the scanner that came back would not say who it is. The
// run says that firmware 2 was never sent (not that a read-back failed), the
// history keeps it, and the next start says so before the update.
TEST_F(RunStory, AnUncheckedScannerAfterARestartIsToldTrulyEverywhere) {
  const std::size_t inquiry = kInquiries + DownloadCommands(1) + 1;
  StartSimulator({"--fault=nak:1@cmd:" + std::to_string(inquiry)});
  CliRun run = RunCli({"--accept-terms", "--yes", "--json"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  const std::string events = All(run);
  EXPECT_EQ(
      Count(events, StatusLine("再起動後のスキャナを確認できなかったため、アップデートを中止しました。")), 1u)
      << Dump(run);
  EXPECT_EQ(Count(events, "アップデート後のバージョン情報取得"), 0u) << Dump(run);
  EXPECT_EQ(
      Count(events, "ファームウェア１を書き込んだ後の再起動で、スキャナの情報を読み取れませんでした。\\n"),
      1u)
      << Dump(run);
  EXPECT_EQ(Count(events, "ファームウェア１は書き込み済み、ファームウェア２は書き込んでいません。"), 1u)
      << Dump(run);
  ASSERT_FALSE(run.lines.empty());
  const std::string& result = run.lines.back();
  EXPECT_TRUE(result.starts_with(R"({"event":"result","reason":"failed","exit":1,"status":540090625,)"
                                 R"("problem":"identity-unchecked","device":")"))
      << result;
  EXPECT_NE(result.find(R"(","firmware1":"written","firmware2":"not-written","hint":"書き込みが途中で)"),
            std::string::npos)
      << result;
  // Nothing of firmware 2 went out.
  EXPECT_EQ(Count(Commands(), "PD1"), 0u);

  run = RunCli({"--history", "--json"});
  EXPECT_EQ(run.status, 0) << Dump(run);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_NE(run.lines[0].find(R"("outcome":"failed","status":540090625,"problem":"identity-unchecked",)"
                              R"("firmware1_fate":"written","firmware2_fate":"not-written"})"),
            std::string::npos)
      << Dump(run);
  run = RunCli({"--history"});
  EXPECT_TRUE(Has(run, "    再起動後のスキャナを確認できませんでした。ファームウェア１は書き込み済み、"
                       "ファームウェア２は書き込んでいません。"))
      << Dump(run);

  // The next start: the earlier write is told before the update is offered.
  run = RunCli({"--accept-terms"});
  EXPECT_EQ(run.status, 1) << Dump(run); // no terminal to confirm: cancelled
  const auto told = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.starts_with("このスキャナ（シリアル番号 SIM000001）の前回のアップデート（");
  });
  ASSERT_NE(told, run.lines.end()) << Dump(run);
  EXPECT_TRUE(told->ends_with("）は、書き込みを始めた後に失敗しました。")) << *told;
  const auto ready = std::find(run.lines.begin(), run.lines.end(),
                               "アップデートを開始できます。確認に OK と答えると始まります。");
  EXPECT_LT(told, ready) << Dump(run);
}

// The start record cannot be written (the history's file is at the file size
// limit, as on a full disk): the scanner gets nothing but its inquiries.
TEST_F(RunStory, AStartThatCannotBeRecordedLeavesTheScannerUnwritten) {
  const std::string history = stateHome() + "/rv38-update/history.jsonl";
  fs::create_directories(stateHome() + "/rv38-update");
  std::string earlier;
  for (int i = 0; earlier.size() < 160 * 1024; ++i) {
    earlier += R"({"record":"end","run":")" + std::to_string(i) +
               R"(","time":"2024-05-06T07:00:00+09:00","program":"rv38-update-cli","device":"d",)"
               R"("model":"RV-38T/LM","serial":"OLD000001","outcome":"nothing-to-do","status":0})"
               "\n";
  }
  tq::test::WriteFile(history, earlier);
  StartSimulator();
  // 64 KiB at most per file (128 KiB where the shell counts in KiB), SIGXFSZ
  // ignored: a write past it fails as one on a full disk does. The run's own
  // output stays far below.
  const CliRun run = RunProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\"",
                                            Bin("rv38-update-cli"), "--accept-terms", "--yes", "--json"});
  EXPECT_EQ(run.status, 1) << Dump(run);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), ResultLine("history-unwritable", 1)) << Dump(run);
  EXPECT_TRUE(
      Has(run, StatusLine("アップデートの記録を書き込めないため、アップデートを行うことが出来ません。")))
      << Dump(run);
  EXPECT_NE(run.err.find("アップデートの記録 " + history + " を書けません（書き込みに失敗しました）"),
            std::string::npos)
      << Dump(run);
  EXPECT_EQ(HasEvent(run, "phase"), false) << Dump(run);
  EXPECT_EQ(Count(Commands(), "PD"), 0u) << Commands();
  EXPECT_EQ(tq::test::ReadFile(history), earlier) << "the history was changed";
}

} // namespace
