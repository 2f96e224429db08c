/*
 * Runs whole updates with a damaged firmware image and checks how they end, what the user is shown
 * and which commands the scanner got. The first test changes the image text itself, so the run
 * stops at its start. The second replaces the check with one that fails only on a later look at
 * image 2, so the run stops between the two images. Both end with the same outcome and status
 * line, while the image number picks the text of the error box.
 */
#include "tests/update/support/images.h"
#include "tests/update/support/texts.h"
#include "tests/update/support/update_fixture.h"
#include "update/download_run.h"
#include "update/image_check.h"
#include "update/images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

// A damaged carried image stops the update procedure before anything of it
// reaches the scanner: at the run's start, before the warning, and again
// right before each image's PD.
namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kDamaged1[] = "アップデートツールに含まれるファームウェア１のデータが壊れています。\n"
                             "このファームウェアはスキャナに送っていません。\n"
                             "アップデートツールを入手し直してから、もう一度アップデートしてください。";
constexpr char kDamaged2[] = "アップデートツールに含まれるファームウェア２のデータが壊れています。\n"
                             "このファームウェアはスキャナに送っていません。\n"
                             "アップデートツールを入手し直してから、もう一度アップデートしてください。";
constexpr char kDamagedLine[] =
    "アップデートツールのデータが壊れているため、アップデートを行うことが出来ません。";

// Image n with one hex digit of its 100th line changed.
std::string OneDigitChanged(int n) {
  std::string text(FindFirmwareImage(n).text());
  std::size_t line = 0;
  for (int i = 1; i < 100; ++i) {
    line = text.find("\r\n", line) + 2;
  }
  char& digit = text[line + 20];
  // The result always differs from the old digit and is still a hex digit, so the line keeps its
  // form and only its checksum no longer fits.
  digit = digit == '0' ? '1' : '0';
  return text;
}

class DamagedImageRunTest : public UpdateTest {
protected:
  void ExpectNothingSentAndTheRunEnded(const RunOutcome& out, int image) {
    EXPECT_EQ(out.outcome, tq::Outcome::DamagedImage);
    EXPECT_EQ(out.result, update::kDamagedImageResult);
    EXPECT_EQ(out.controls, update::RunControls::Ended);
    EXPECT_FALSE(out.busyAfter);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "no warning before a run that cannot start";
    EXPECT_EQ(boxes[0].kind, RecordingUser::BoxKind::Error);
    EXPECT_EQ(boxes[0].text, image == 1 ? kDamaged1 : kDamaged2);
    EXPECT_THAT(StatusTexts(), ElementsAre(kDamagedLine));
    EXPECT_EQ(user_->guards(), 0) << "nothing is held for a run that never wrote";
  }
};

TEST_F(DamagedImageRunTest, EitherImageDamagedSendsNothingAndAsksNothing) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const std::string image1(FindFirmwareImage(1).text());
    const std::string image2(FindFirmwareImage(2).text());
    // Only image n is changed, so the box and the log line must name the right one of the two.
    InstalledImages images(n == 1 ? OneDigitChanged(1) : image1, n == 2 ? OneDigitChanged(2) : image2);
    StartScanner();
    const RunOutcome out = RunUpdate();

    ExpectNothingSentAndTheRunEnded(out, n);
    EXPECT_THAT(CommandsAfterInit(), IsEmpty());
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), "[#STAMP]DownloadThread - firmware " + std::to_string(n) +
                                     " image damaged (record checksum at line 100), nothing of it sent");
    // Drops this pass's scanner so that the next image starts with a new one.
    scanner_.reset();
  }
}

// Whole at the run's start, damaged once firmware 1 is written: the check
// right before PD1 stops the run with firmware 1 in and firmware 2 untouched.
std::atomic<int> checksOfImage2{0};
update::ImageVerdict Image2DamagedAfterTheStart(int n, std::string_view text) {
  if (n == 2 && checksOfImage2++ > 0) {
    return {update::ImageFault::RecordChecksum, 7};
  }
  return update::CheckCarriedImage(n, text);
}

TEST_F(DamagedImageRunTest, CheckedAgainRightBeforeEachPd) {
  // The counter is a global that outlives the test, so a repeated run would otherwise fail at its
  // first check.
  checksOfImage2 = 0;
  imageCheck_ = Image2DamagedAfterTheStart;
  StartScanner();
  ComeBackAfterSleeps({18});
  const RunOutcome out = RunUpdate();

  EXPECT_EQ(out.outcome, tq::Outcome::DamagedImage);
  EXPECT_EQ(out.result, update::kDamagedImageResult);
  EXPECT_EQ(out.controls, update::RunControls::Ended);
  const std::vector<std::string> commands = CommandsAfterInit();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "PD0");
  // PD numbers count from 0, so PD0 belongs to firmware 1 and PD1 to firmware 2. The same goes for
  // firmware[0] below, whose sum shows that firmware 1 was written.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "PD1"), 0);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "DD"), 1);
  EXPECT_EQ(scanner_->Restarts(), 1);
  EXPECT_EQ(scanner_->State().firmware[0].sum, "E397");
  // This run did get going, so other boxes and status texts may come first and only the last of
  // each is compared.
  EXPECT_EQ(Boxes().back().text, kDamaged2);
  EXPECT_EQ(StatusTexts().back(), kDamagedLine);
  EXPECT_EQ(
      LogLines().back(),
      "[#STAMP]DownloadThread - firmware 2 image damaged (record checksum at line 7), nothing of it sent");
}

} // namespace
} // namespace tq::test
