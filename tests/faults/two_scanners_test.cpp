// Two scanners attached, each its own rv38-sim: the run talks only to the
// scanner it updates. One that is slow to come back or never comes back ends
// the run with the time-out; the other one receives nothing.
#include "diag/status.h"
#include "tests/faults/support/fault_fixture.h"
#include "tests/update/support/texts.h"
#include "update/targets.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
} // namespace tq::test
