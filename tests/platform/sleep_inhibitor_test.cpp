// The inhibitor lock against a private dbus-daemon with a mock login
// manager: taken with what was asked, gone when the inhibitor goes, and
// nothing but a reason where there is no bus or no login manager.
#include "platform/sleep_inhibitor.h"
#include "tests/support/mock_logind.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
    ASSERT_EQ(locks->size(), 1u);
    EXPECT_EQ((*locks)[0].what, "sleep:shutdown:idle");
    EXPECT_EQ((*locks)[0].who, "rv38-test");
    EXPECT_EQ((*locks)[0].why, "updating the scanner's firmware");
    EXPECT_EQ((*locks)[0].mode, "block");
  }
  // The login manager sees the descriptor close on its own time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<std::vector<MockLogind::Inhibitor>> locks;
  while ((locks = logind.Inhibitors()) && !locks->empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(locks.has_value());
  EXPECT_TRUE(locks->empty());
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
