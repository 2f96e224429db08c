// The main dialog names the scanner it opened and says when others are
// attached; /Device: chooses which one it opens.
#include "app/dialog_ids.h"
#include "tests/app/support/app_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tq::test {
namespace {

// The scanner's line and the status line as the dialog showed them at its
// start.
struct Seen {
  std::string scanner;
  std::string status;
};

class ScannerLabelTest : public AppTest {
protected:
  void TearDown() override {
    second_.reset();
    AppTest::TearDown();
  }

  // A second scanner, socket ".../usb#vid_<VID>&pid_3005#two": after the
  // first one ("#sim") in the enumeration order.
  void StartSecond(const std::string& serial) {
    sim::Options o;
    o.socketSuffix = "two";
    o.serial = serial;
    second_ = std::make_unique<sim::Simulator>(std::move(o));
    std::string error;
    ASSERT_TRUE(second_->Start(&error)) << error;
  }

  Seen RunToTheStart(const std::vector<std::string>& args = {}) {
    Agree();
    std::optional<DialogState> atStart;
    Drive(IDD_DOWNLOADER_DIALOG, [&](HeadlessDialog& d) {
      atStart = d.state();
      d.Key(DialogKey::Escape);
    });
    RunTool(args);
    EXPECT_TRUE(atStart) << backend_.Dump();
    if (!atStart) {
      return {};
    }
    const ControlState* scanner = atStart->Find(IDC_SCANNER);
    const ControlState* status = atStart->Find(IDC_STATUS);
    EXPECT_NE(scanner, nullptr);
    return {scanner != nullptr ? scanner->text : "", status != nullptr ? status->text : ""};
  }

  std::unique_ptr<sim::Simulator> second_;
};

// Where the simulators' sockets are, as the dialog names them.
std::string PathEnd(const char* suffix) {
  return std::string("&pid_3005#") + suffix + "）";
}

TEST_F(ScannerLabelTest, OneScannerIsNamedAlone) {
  StartScanner();
  const Seen seen = RunToTheStart();
  EXPECT_TRUE(seen.scanner.starts_with("スキャナ: RV-38T/LM  シリアル番号 SIM000001（")) << seen.scanner;
  EXPECT_TRUE(seen.scanner.ends_with(PathEnd("sim"))) << seen.scanner;
  EXPECT_EQ(seen.scanner.find('\n'), std::string::npos) << seen.scanner;
}

TEST_F(ScannerLabelTest, WithTwoTheFirstIsOpenedAndTheOtherIsMentioned) {
  StartScanner();
  StartSecond("SIM000002");
  const Seen seen = RunToTheStart();
  EXPECT_TRUE(seen.scanner.starts_with("スキャナ: RV-38T/LM  シリアル番号 SIM000001（")) << seen.scanner;
  EXPECT_TRUE(seen.scanner.ends_with(PathEnd("sim") + "\nほかに 1 台のスキャナが接続されています。"))
      << seen.scanner;
  EXPECT_EQ(seen.status, text::kReady);
}

// /Device: by serial number, by port (what follows the path's last '#') and
// by path; the switch's name in any letter case.
struct SwitchCase {
  const char* name;
  std::string argument; // "{path}": the second scanner's
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceSwitchTest : public ScannerLabelTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DeviceSwitchTest, OpensTheSecondScanner) {
  StartScanner();
  StartSecond("SIM000002");
  std::string argument = GetParam().argument;
  if (const std::size_t at = argument.find("{path}"); at != std::string::npos) {
    argument.replace(at, 6, second_->SocketPath());
  }
  const Seen seen = RunToTheStart({argument});
  EXPECT_TRUE(seen.scanner.starts_with("スキャナ: RV-38T/LM  シリアル番号 SIM000002（")) << seen.scanner;
  EXPECT_TRUE(seen.scanner.ends_with(PathEnd("two") + "\nほかに 1 台のスキャナが接続されています。"))
      << seen.scanner;
  EXPECT_EQ(seen.status, text::kReady);
}

INSTANTIATE_TEST_SUITE_P(Switch, DeviceSwitchTest,
                         ::testing::Values(SwitchCase{"serial", "/Device:SIM000002"},
                                           SwitchCase{"port", "/device:two"},
                                           SwitchCase{"path", "/DEVICE:{path}"}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                           return std::string(info.param.name);
                         });

// A /Device: that names none, or a serial number two scanners carry, opens
// nothing and says why.
struct RefusedCase {
  const char* name;
  const char* secondSerial;
  std::string argument;
  std::string said;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedSwitchTest : public ScannerLabelTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSwitchTest, OpensNothing) {
  const RefusedCase& c = GetParam();
  StartScanner();
  StartSecond(c.secondSerial);
  const Seen seen = RunToTheStart({c.argument});
  EXPECT_EQ(seen.scanner, "");
  EXPECT_EQ(seen.status, c.said);
  const std::vector<HeadlessEvent> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << backend_.Dump();
  EXPECT_EQ(boxes[0].text, c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Switch, RefusedSwitchTest,
    ::testing::Values(RefusedCase{"unknown", "SIM000002", "/Device:SIM000099",
                                  "/Device: で指定されたスキャナ SIM000099 が見つかりません。"},
                      RefusedCase{"same_serial", "SIM000001", "/Device:SIM000001",
                                  "シリアル番号 SIM000001 のスキャナが複数接続されています。/Device: "
                                  "にパスかポートを指定してください。"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tq::test
