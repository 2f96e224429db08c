// Two scanners attached, each its own rv38-sim (sockets, or the updated one
// on the emulated USB bus): the run talks only to the scanner it updates. One
// that never comes back ends the run with the time-out, one that is slow is
// waited for; the other one receives nothing.
#include "diag/status.h"
#include "tests/faults/support/fault_fixture.h"
#include "tests/support/child_process.h"
#include "tests/update/support/texts.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tq::test {
namespace {

class TwoScannersTest : public FaultTest {
protected:
  // A scanner with current firmware and a serial of its own whose socket
  // comes first in the enumeration order.
  void StartOtherScanner() {
    const TargetVersion& t = TargetVersionTable[0];
    other_ = std::make_unique<SimProcess>(dir_ / "other-commands.log");
    ASSERT_TRUE(other_->Start(
        {"--socket-suffix=a-other", "--serial=OTHER0001", std::string("--fw1-version=") + t.firmware1Version,
         std::string("--fw1-sum=") + t.firmware1Sum, std::string("--fw2-version=") + t.firmware2Version,
         std::string("--fw2-sum=") + t.firmware2Sum}));
  }

  void TearDown() override {
    other_.reset();
    FaultTest::TearDown();
  }

  // The console tool run by rv38-sim on an emulated USB bus where the
  // simulated scanner is the one USB device: the wait status of rv38-sim,
  // which ends as the tool ends.
  int RunOnUsb(const std::vector<std::string>& scannerOptions) {
    const std::string bin = std::getenv("TQ_BUILD_BIN");
    std::vector<std::string> args{bin + "/rv38-sim", "--usb", "--log=" + dir_ / "usb-commands.log"};
    args.insert(args.end(), scannerOptions.begin(), scannerOptions.end());
    // The other one is attached too: the scanner at the USB port is chosen.
    args.insert(args.end(), {"--", bin + "/rv38-update-cli", "--accept-terms", "--yes", "--device=1-2"});
    const std::string out = dir_ / "usb.out";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ExecInChild(args);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return status;
  }

  std::unique_ptr<SimProcess> other_;
};

TEST_F(TwoScannersTest, TheOtherScannerIsNeverOpenedWhenTheUpdatedOneDoesNotComeBack) {
  StartScanner({"--never-come-back"});
  // It turns up once the dialog has opened the first one.
  const Run run = RunUpdate([&] { StartOtherScanner(); });

  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, TQDV_STS_WAIT_TIMEOUT);
  ASSERT_FALSE(run.statusTexts.empty());
  EXPECT_EQ(run.statusTexts.back(), texts::kFailed1);
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].text, texts::kNotBack1);
  ASSERT_TRUE(other_ && other_->running());
  EXPECT_TRUE(other_->Commands().empty());
}

TEST_F(TwoScannersTest, ASlowScannerIsWaitedForAtItsOwnPath) {
  // Back after 15 s: the wait's attempts from 9 s on find only the other one
  // until then.
  StartScanner({"--restart-ms=15000"});
  const Run run = RunUpdate([&] { StartOtherScanner(); });

  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, 0u);
  ASSERT_TRUE(other_ && other_->running());
  EXPECT_TRUE(other_->Commands().empty());
}

// The scanner being updated is a USB device; the other one, a socket, comes
// after it in the enumeration order and is there from the start.
TEST_F(TwoScannersTest, OverUsbTheOtherScannerIsNeverOpenedWhenTheUpdatedOneDoesNotComeBack) {
  StartOtherScanner();
  const int status = RunOnUsb({"--never-come-back"});

  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir_ / "usb.out");
  EXPECT_EQ(WEXITSTATUS(status), 1) << ReadFile(dir_ / "usb.out");
  EXPECT_NE(ReadFile(dir_ / "usb-commands.log").find(" DD"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ / "usb.out").find(texts::kFailed1), std::string::npos);
  EXPECT_TRUE(other_->Commands().empty());
}

TEST_F(TwoScannersTest, OverUsbASlowScannerComesBackAtItsBusAndPort) {
  // Only firmware 1 is outdated; the scanner re-enumerates after 12 s with a
  // new device number on the same bus and port.
  StartOtherScanner();
  const TargetVersion& t = TargetVersionTable[0];
  const int status = RunOnUsb({"--restart-ms=12000", std::string("--fw2-version=") + t.firmware2Version,
                               std::string("--fw2-sum=") + t.firmware2Sum});

  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir_ / "usb.out");
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir_ / "usb.out");
  EXPECT_TRUE(other_->Commands().empty());
}

} // namespace
} // namespace tq::test
