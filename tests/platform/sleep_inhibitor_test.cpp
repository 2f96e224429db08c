// The inhibitor lock against a private dbus-daemon with a mock login
// manager: taken with what was asked, gone when the inhibitor goes, and
// nothing but a reason where there is no bus or no login manager.
#include "platform/sleep_inhibitor.h"
#include "tests/support/mock_logind.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tq::test {
namespace {

class SleepInhibitorTest : public ::testing::Test {
protected:
  void UseBus(const std::string& address) { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1); }

  TempDir dir_;
};

TEST_F(SleepInhibitorTest, HoldsABlockingLockForSleepShutdownAndIdleUntilItGoes) {
  MockLogind logind(dir_.path());
  ASSERT_TRUE(logind.Start()) << logind.Output();
  UseBus(logind.address());
  {
    platform::SleepInhibitor inhibitor("rv38-test", "updating the scanner's firmware");
    ASSERT_TRUE(inhibitor.held()) << inhibitor.failure();
    EXPECT_EQ(inhibitor.failure(), "");
    const auto locks = logind.Inhibitors();
    ASSERT_TRUE(locks.has_value());
    EXPECT_THAT(*locks, ::testing::ElementsAre(MockLogind::Inhibitor{
                            "sleep:shutdown:idle", "rv38-test", "updating the scanner's firmware", "block"}));
  }
  EXPECT_TRUE(logind.WaitUntilNoneHeld());
}

TEST_F(SleepInhibitorTest, WithoutASystemBusNothingIsHeldAndTheReasonIsGiven) {
  UseBus("unix:path=" + dir_ / "no-bus");
  platform::SleepInhibitor inhibitor("rv38-test", "why");
  EXPECT_FALSE(inhibitor.held());
  EXPECT_EQ(inhibitor.failure().rfind("no system bus: ", 0), 0u) << inhibitor.failure();
}

TEST_F(SleepInhibitorTest, WithoutALoginManagerNothingIsHeldAndTheReasonIsGiven) {
  MockLogind bus(dir_.path());
  ASSERT_TRUE(bus.Start(false)) << bus.Output();
  UseBus(bus.address());
  platform::SleepInhibitor inhibitor("rv38-test", "why");
  EXPECT_FALSE(inhibitor.held());
  EXPECT_NE(inhibitor.failure().find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
      << inhibitor.failure();
}

} // namespace
} // namespace tq::test
