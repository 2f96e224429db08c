// What the tool tells of a scanner whose interface is held: the holders the
// system named, in the box, the result's members and the error log's line.
#include "app/scanner_problem.h"

#include "platform/device_holders.h"
#include "resources/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct ClaimedCase {
  const char* name;
  platform::DeviceHolders holders;
  std::string told;    // after kClaimed's text
  Fields members;      // after problem and device, before hint
  std::string logPart; // between the system's code and ", at"
};

void PrintTo(const ClaimedCase& c, std::ostream* os) {
  *os << c.name;
}

class ClaimedTest : public ::testing::TestWithParam<ClaimedCase> {};

TEST_P(ClaimedTest, NamesWhatTheSystemTold) {
  const ClaimedCase& c = GetParam();
  const std::string path = "usb#vid_1a2b&pid_3005#1-2";
  ScannerProblem problem = Claimed(path, c.holders);
  problem.systemError = 32;
  EXPECT_EQ(problem.Word(), std::string("in-use"));
  const std::string text = texts::Fill(texts::hint::kClaimed, {path}) + c.told;
  EXPECT_EQ(problem.text, text);
  Fields expected{{"problem", "in-use"}, {"device", path}};
  expected.insert(expected.end(), c.members.begin(), c.members.end());
  expected.emplace_back("hint", text);
  EXPECT_EQ(problem.Fields(), expected);
  EXPECT_EQ(problem.LogLine(), "in use: held by another program or a driver (GetLastError=0x00000020)" +
                                   c.logPart + ", at " + path);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, ClaimedTest,
    ::testing::Values(
        ClaimedCase{"nobody_named", {}, "", {}, ""},
        ClaimedCase{"a_process",
                    {{{2412, "gvfsd-gphoto2"}}, ""},
                    "\n使用中のもの: gvfsd-gphoto2 (pid 2412)",
                    {{"holders", "gvfsd-gphoto2 (pid 2412)"}},
                    "; open in gvfsd-gphoto2 (pid 2412)"},
        ClaimedCase{"a_driver",
                    {{}, "usb-storage"},
                    "\n使用中のもの: ドライバ usb-storage",
                    {{"driver", "usb-storage"}},
                    "; driver usb-storage"},
        ClaimedCase{"processes_and_a_driver",
                    {{{90, "sane-daemon"}, {2412, "gvfsd-gphoto2"}}, "usbfs"},
                    "\n使用中のもの: sane-daemon (pid 90), gvfsd-gphoto2 (pid 2412)、ドライバ usbfs",
                    {{"holders", "sane-daemon (pid 90), gvfsd-gphoto2 (pid 2412)"}, {"driver", "usbfs"}},
                    "; open in sane-daemon (pid 90), gvfsd-gphoto2 (pid 2412); driver usbfs"}),
    [](const ::testing::TestParamInfo<ClaimedCase>& info) { return std::string(info.param.name); });

// What a refused open tells support: the system's code, so that a
// permission is not taken for a busy device.
TEST(NoAccess, TheLogLineKeepsTheSystemsCode) {
  ScannerProblem problem;
  problem.kind = ScannerProblem::Kind::kNoAccess;
  problem.path = "usb#vid_1a2b&pid_3005#1-2";
  problem.node = "/dev/bus/usb/001/004";
  problem.systemError = 5;
  EXPECT_EQ(problem.LogLine(), "no access: /dev/bus/usb/001/004 cannot be opened (GetLastError=0x00000005), "
                               "at usb#vid_1a2b&pid_3005#1-2");
}

} // namespace
