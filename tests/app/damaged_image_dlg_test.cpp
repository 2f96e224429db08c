#include "app/dialog_ids.h"
#include "resources/outcome.h"
#include "tests/app/support/app_fixture.h"
#include "tests/update/support/images.h"
#include "update/images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// The main dialog with a damaged carried image: whatever the scanner
// carries, the start button stays disabled, the box and the status line say
// why and the scanner is only asked who it is.
namespace tq::test {
namespace {

using ::testing::ElementsAre;

const std::vector<std::string> kInquiries = {"ID", "MN", "SN", "FV0", "HV", "DI", "FV1"};

// Image n with the last hex digit of its 100th line changed: its record's
// checksum no longer fits.
std::string Damaged(int n) {
  std::string text(FindFirmwareImage(n).text());
  std::size_t end = 0;
  for (int i = 0; i < 100; ++i) {
    end = text.find("\r\n", end) + 2;
  }
  char& digit = text[end - 3];
  digit = digit == '0' ? '1' : '0';
  return text;
}

class DamagedImageDialogTest : public AppTest, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedImageDialogTest, KeepsTheStartButtonDisabledAndSendsNothing) {
  const int n = GetParam();
  const std::string whole1(FindFirmwareImage(1).text());
  const std::string whole2(FindFirmwareImage(2).text());
  const InstalledImages images(n == 1 ? Damaged(1) : whole1, n == 2 ? Damaged(2) : whole2);
  StartScanner(); // outdated: an update would be offered
  Agree();
  std::optional<DialogState> atStart;
  Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
    atStart = d.state();
    d.Key(DialogKey::Escape);
  });

  RunTool({"/ErrLog"});

  ASSERT_TRUE(atStart);
  EXPECT_FALSE(atStart->Find(IDC_START)->enabled);
  EXPECT_TRUE(atStart->Find(IDC_EXIT)->enabled);
  EXPECT_EQ(atStart->Find(IDC_STATUS)->text,
            "アップデートツールのデータが壊れているため、アップデートを行うことが出来ません。");
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << backend_.Dump();
  EXPECT_EQ(boxes[0].text, std::string("アップデートツールに含まれるファームウェア") +
                               (n == 1 ? "１" : "２") +
                               "のデータが壊れています。\n"
                               "このファームウェアはスキャナに送っていません。\n"
                               "アップデートツールを入手し直してから、もう一度アップデートしてください。");
  EXPECT_EQ(boxes[0].type, 0x10u); // OK, error icon
  EXPECT_EQ(scanner_->Commands(), kInquiries);
  const std::vector<std::string> log = LogTexts();
  const std::string line =
      "OnInitDialog - firmware " + std::to_string(n) + " image damaged (record checksum at line 100)";
  EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

INSTANTIATE_TEST_SUITE_P(Image, DamagedImageDialogTest, ::testing::Values(1, 2));

} // namespace
} // namespace tq::test
