// The update procedure when the scanner or the cable misbehaves, against the
// rv38-sim program in real time: each run ends with the right status and
// texts, without hanging, and leaves nothing open behind it.
#include "diag/status.h"
#include "tests/faults/support/fault_fixture.h"
#include "tests/update/support/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace tq::test {
namespace {

// The dialog's seven inquiries come before the update's first command.
constexpr std::size_t kInquiries = 7;

std::size_t CountStarting(const std::vector<std::string>& commands, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
    return c.find(" " + prefix) != std::string::npos;
  }));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using UpdateFaultTest = FaultTest;

TEST_F(UpdateFaultTest, UnpluggedDuringFirmware1EndsTheRunAtOnce) {
  // Slow lines give the test time to pull the cable in the middle.
  StartScanner({"--line-delay-ms=3"});
  // Pulled from a thread of its own: the dialog's thread must keep serving the worker.
  bool pulled = false;
  std::thread cable;
  const Run run = RunUpdate([&] {
    cable = std::thread([&] {
      pulled = scanner_->WaitForCommands(kInquiries + 1 + 40, std::chrono::seconds(20));
      scanner_->Unplug();
    });
  });
  cable.join();
  ASSERT_TRUE(pulled) << "the download did not get going";
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, TQIO_STS_EXECUTE_ERR);
  EXPECT_LT(run.took, std::chrono::seconds(10));
  ASSERT_FALSE(run.statusTexts.empty());
  EXPECT_EQ(run.statusTexts.back(), texts::kFailed1);
  EXPECT_EQ(std::count(run.statusTexts.begin(), run.statusTexts.end(), std::string(texts::kRestarting1)), 0);
  // The warning, then the status's error box.
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].kind, RecordingUser::BoxKind::Status);
  EXPECT_EQ(run.boxes[1].category, MessageCategory::Error);
  const std::string log = LogText();
  EXPECT_TRUE(Contains(log, "DownloadThread - TqCd_CmdAckRes[FD](Line:")) << log;
  EXPECT_TRUE(Contains(log, ":0x20210001\r\n")) << log;
  EXPECT_FALSE(Contains(log, "[DD]")) << log;
}

TEST_F(UpdateFaultTest, ConnectionDroppedByTheScannerIsNotUsedAgain) {
  StartScanner({"--disconnect-after-line=20"});
  const Run run = RunUpdate();
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, TQIO_STS_EXECUTE_ERR);
  EXPECT_EQ(run.statusTexts.back(), texts::kFailed1);
  // The scanner stays there: nothing reached it after line 20, on the old
  // connection or on a new one.
  const std::vector<std::string> commands = scanner_->Commands();
  EXPECT_EQ(commands.size(), kInquiries + 1 + 20);
  EXPECT_EQ(CountStarting(commands, "FD"), 20u);
  EXPECT_EQ(CountStarting(commands, "DD"), 0u);
  EXPECT_TRUE(Contains(LogText(), "DownloadThread - TqCd_CmdAckRes[FD](Line:21):0x20210001")) << LogText();
}

TEST_F(UpdateFaultTest, AcknowledgeThatNeverComesTimesOutAfterHalfASecond) {
  StartScanner({"--fault=no-ack@line:5"});
  const Run run = RunUpdate();
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, TQIO_STS_WAIT_TIMEOUT);
  EXPECT_GE(run.took, std::chrono::milliseconds(500));
  EXPECT_LT(run.took, std::chrono::seconds(10));
  EXPECT_EQ(run.statusTexts.back(), texts::kFailed1);
  EXPECT_EQ(scanner_->Commands().size(), kInquiries + 1 + 5);
  const std::string log = LogText();
  EXPECT_TRUE(Contains(log, "TqCommIo_RecvData               :Status=0x2021000f:")) << log;
  EXPECT_TRUE(Contains(log, "];(         )Recv Error")) << log;
  EXPECT_TRUE(Contains(log, "DownloadThread - TqCd_CmdAckRes[FD](Line:5):0x2021000f")) << log;
}

TEST_F(UpdateFaultTest, ScannerAnsweringALineTwiceIsCaughtByTheEchoCheckAtDd) {
  // Line 3 is answered twice. The exchange takes one acknowledge and one
  // response per command and drains nothing, so from line 4 on each command
  // reads the answers of the one before; the echo check catches it only at
  // DD, which meets the last FD's response.
  StartScanner({"--fault=duplicate@line:3"});
  const Run run = RunUpdate();
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, TQDV_STS_DIFF_RES_CMD);
  EXPECT_EQ(run.statusTexts.back(), texts::kFailed1);
  EXPECT_TRUE(Contains(LogText(), "DownloadThread - TqCd_CmdAckRes[DD]:0x20312211")) << LogText();
}

TEST_F(UpdateFaultTest, LogThatCannotBeWrittenCostsNothingButItsLines) {
  // A folder where the log file should be: it can be neither read, nor
  // trimmed, nor appended to.
  std::filesystem::create_directory(logPath());
  StartScanner({"--fault=nak:1@line:3"});
  const Run run = RunUpdate();
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, TQDV_STS_RECVED_NAK_CMD);
  EXPECT_EQ(run.statusTexts.back(), texts::kFailed1);
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].text, texts::GeneralError("0x20312101"));
  EXPECT_TRUE(std::filesystem::is_directory(logPath()));
  EXPECT_TRUE(std::filesystem::is_empty(logPath()));
}

} // namespace
} // namespace tq::test
