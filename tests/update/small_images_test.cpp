#include "tests/update/support/images.h"
#include "tests/update/support/texts.h"
#include "tests/update/support/update_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The update procedure against the simulated scanner with small images of the
// test's own: line shapes, the smallest image, a line too long to send, a
// failing read-back.
namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kLine12 = SRecordLine(1, 0x0000, {0xAA});   // S1, one byte
const std::string kLine13 = "S1040001BB3F0";                  // no record at all
const std::string kLine14 = SRecordLine(2, 0x000010, {0xBB}); // S2, one byte
const std::string kLine252 =
    SRecordLine(2, 0x000100, std::vector<std::uint8_t>(120, 0x5A)); // the longest that fits
const std::string kEnd = SRecordLine(9, 0x0000);                    // 10 characters

class SmallImagesTest : public UpdateTest {
protected:
  // Images of the test's own shapes, which no whole image has: the run is
  // told to send them as they are.
  void Install(std::optional<std::string> image1, std::optional<std::string> image2 = std::nullopt) {
    images_ = std::make_unique<InstalledImages>(std::move(image1), std::move(image2));
    imageCheck_ = [](int, std::string_view) { return update::ImageVerdict{}; };
  }
  void TearDown() override {
    images_.reset();
    UpdateTest::TearDown();
  }

  std::unique_ptr<InstalledImages> images_;
};

TEST_F(SmallImagesTest, LineShapesGoOutAsFdCommands) {
  ASSERT_EQ(kLine12.size(), 12u);
  ASSERT_EQ(kLine13.size(), 13u);
  ASSERT_EQ(kLine14.size(), 14u);
  ASSERT_EQ(kLine252.size(), 252u);
  ASSERT_EQ(kEnd.size(), 10u);
  // Every line ended by CR LF but the last.
  Install(kLine12 + "\r\n" + kLine13 + "\r\n" + kLine14 + "\r\n" + kLine252 + "\r\n" + kEnd);
  sim::Options o = Scanner();
  // The 13-character line is no record; the scanner answers it with a status
  // of its own outside the J family and the run goes on.
  sim::Fault error;
  error.action = sim::FaultAction::kDeviceError;
  error.resultChars = "Q1";
  error.trigger = sim::TriggerKind::kFdLine;
  error.number = 2;
  o.faults.push_back(error);
  StartScanner(o);
  ComeBackAfterSleeps({18});
  const RunOutcome out = RunUpdate();

  std::vector<std::string> commands = CommandsAfterInit();
  ASSERT_GE(commands.size(), 6u);
  commands.resize(6);
  EXPECT_THAT(commands, ElementsAre("PD0",
                                    "FD" + kLine12 + "\r",   // 15 bytes
                                    "FD" + kLine13 + "\r\r", // 16 bytes with one CR: a second one
                                    "FD" + kLine14 + "\r",   // 17 bytes
                                    "FD" + kLine252 + "\r",  // 255 bytes
                                    "FD" + kEnd + "\r"));    // up to the image's end
  EXPECT_EQ(commands[4].size(), 255u);
  EXPECT_EQ(scanner_->Restarts(), 1);

  // 309 bytes: the bar after each line at 100 * p / 309, the last line
  // without CR LF giving 100; then the restart wait up to its first attempt.
  EXPECT_THAT(ProgressChanges(), ElementsAre(4, 9, 14, 96, 100, 0, 5, 11, 16, 22, 28, 33, 39, 45, 50, 56, 61,
                                             67, 73, 78, 84, 90, 100));
  // What the scanner made of the pieces is not the carried firmware.
  EXPECT_EQ(out.result, 0xFFFFFFFFu);
  EXPECT_EQ(StatusTexts().back(), texts::kFailed1);
}

TEST_F(SmallImagesTest, OneByteImageSendsPdAndDdOnly) {
  Install("S");
  StartScanner();
  ComeBackAfterSleeps({18});
  const RunOutcome out = RunUpdate();

  std::vector<std::string> commands = CommandsAfterInit();
  ASSERT_GE(commands.size(), 2u);
  commands.resize(2);
  EXPECT_THAT(commands, ElementsAre("PD0", "DD"));
  EXPECT_EQ(scanner_->Restarts(), 1);
  EXPECT_EQ(ProgressChanges().front(), 100);
  // An erased flash is not the carried firmware.
  EXPECT_EQ(out.result, 0xFFFFFFFFu);
}

TEST_F(SmallImagesTest, LineTooLongRefusesTheImageBeforeItsPd) {
  const std::string overlong = kLine252 + "0";
  Install(kLine12 + "\r\n" + overlong + "\r\n" + kEnd + "\r\n", kLine12 + "\r\n");
  StartScanner();
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0x20311010u);
  EXPECT_THAT(CommandsAfterInit(), IsEmpty());
  // Start left off, Close and exit given back, the focus on exit.
  EXPECT_EQ(out.controls, update::RunControls::Ended);
  EXPECT_FALSE(out.busyAfter);

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, texts::GeneralError("0x20311010"));
  EXPECT_EQ(boxes[1].kind, RecordingUser::BoxKind::Status);
  EXPECT_EQ(boxes[1].category, MessageCategory::Error);
  EXPECT_THAT(StatusTexts(), ElementsAre(texts::kDownloading1, texts::kFailed1));
  EXPECT_THAT(LogLines(), ElementsAre("[#STAMP]DownloadThread - FD(Line:2) too long (253 > 252):0x20311010"));
}

// The first inquiry after the restart asks who came back: when it fails the
// run stops there and says what became of each firmware, not that a
// read-back failed.
TEST_F(SmallImagesTest, AFailedInquiryAfterTheRestartEndsTheRunWithItsStatus) {
  Install(kLine12 + "\r\n" + kEnd + "\r\n");
  sim::Options o = Scanner();
  // The dialog's seven inquiries, PD0, two lines and DD; then the first
  // inquiry on the new connection is refused.
  sim::Fault nak;
  nak.action = sim::FaultAction::kNak;
  nak.nakKind = '1';
  nak.trigger = sim::TriggerKind::kCommandNumber;
  nak.number = 7 + 4 + 1;
  o.faults.push_back(nak);
  StartScanner(o);
  ComeBackAfterSleeps({18});
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.result, 0x20312101u);
  EXPECT_FALSE(out.busyAfter);
  EXPECT_EQ(out.controls, update::RunControls::Ended);
  EXPECT_THAT(StatusTexts(),
              ElementsAre(texts::kDownloading1, texts::kRestarting1, texts::kIdentityUncheckedStatus));
  // Nothing was read back: the captions and the right column stay as they were.
  EXPECT_FALSE(user_->readBack());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, texts::GeneralError("0x20312101"));
  EXPECT_EQ(boxes[2].text,
            texts::IdentityUnchecked("１", "ファームウェア１は書き込み済み、ファームウェア２は書き込む"
                                           "必要がありません。"));
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_THAT(log.back(), ::testing::StartsWith("[#STAMP]DownloadThread - TqDv_GetInfo after the restart of "
                                                "firmware 1:0x20312101 (firmware 1 written, firmware 2 not "
                                                "needed), at "));
}

} // namespace
} // namespace tq::test
