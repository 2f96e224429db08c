/*
 * Takes scanner locks through claims and sessions, then probes the same keys with
 * ScannerLock::Take to see whether they are free. Most probes are temporaries, destroyed at the
 * end of their statement. The last test also measures how far the virtual clock moves.
 */
#include "app/context.h"
#include "platform/fake/virtual_clock.h"
#include "platform/scanner_lock.h"
#include "tests/support/temp_dir.h"
#include "transport/scanner_claim.h"

#include <gtest/gtest.h>

#include <string>

namespace tq::test {
namespace {

using platform::LockState;

class ScannerClaimTest : public RuntimeDirTest {
protected:
  void SetUp() override {
    RuntimeDirTest::SetUp();
    context_.UseClock(clock_);
  }

  Context context_;
  platform::fake::VirtualClock clock_;
};

// A reconnect at the same port finds the lock its session holds: one lock
// per key in the process, given back when its last holder goes.
TEST_F(ScannerClaimTest, AKeyIsTakenOnceAndSharedUntilItsLastHolderGoes) {
  const std::string key = tqcommio::PortKey("usb#vid_1a2b&pid_3005#1-2");
  tqcommio::ScannerClaim first = tqcommio::ClaimScanner(key);
  ASSERT_EQ(first.state, LockState::Held);
  // Gets Held rather than Busy because both claims point at one lock, which the pointer comparison
  // below confirms.
  tqcommio::ScannerClaim second = tqcommio::ClaimScanner(key);
  ASSERT_EQ(second.state, LockState::Held);
  EXPECT_EQ(first.lock, second.lock);
  EXPECT_FALSE(tqcommio::ScannerClaimedElsewhere(key)) << "its own is not another copy's";
  EXPECT_EQ(platform::ScannerLock::Take(key).state(), LockState::Busy) << "another open is turned away";

  // Dropping one of the two holders must not free the key: the probe stays Busy until second.lock
  // is reset as well.
  first.lock.reset();
  EXPECT_EQ(platform::ScannerLock::Take(key).state(), LockState::Busy);
  second.lock.reset();
  EXPECT_TRUE(platform::ScannerLock::Take(key).held());
}

TEST_F(ScannerClaimTest, ASessionHoldsItsPortAndSerialNumberUntilReleased) {
  const std::string path = "usb#vid_1a2b&pid_3005#1-2";
  tqcommio::SessionClaim session;
  {
    // The open's own claim, which ends with its connection.
    const tqcommio::ScannerClaim open = tqcommio::ClaimScanner(tqcommio::PortKey(path));
    ASSERT_EQ(open.state, LockState::Held);
    // Must run while `open` still lives, so that the session shares its lock and the port stays
    // held when the block ends.
    EXPECT_EQ(session.HoldPort(path), LockState::Held);
  }
  EXPECT_EQ(session.HoldSerial("SIM000001  "), LockState::Held);
  const platform::ScannerLock held = platform::ScannerLock::Take(tqcommio::SerialKey("SIM000001"));
  EXPECT_EQ(held.state(), LockState::Busy) << "blanks at the end are no other serial number";
  EXPECT_EQ(platform::ScannerLock::Take(tqcommio::PortKey(path)).state(), LockState::Busy);

  session.Release();
  EXPECT_TRUE(platform::ScannerLock::Take(tqcommio::PortKey(path)).held());
  EXPECT_TRUE(platform::ScannerLock::Take(tqcommio::SerialKey("SIM000001")).held());
}

TEST_F(ScannerClaimTest, ASerialNumberHeldElsewhereIsBusyAfterTryingForASecond) {
  const platform::ScannerLock elsewhere = platform::ScannerLock::Take(tqcommio::SerialKey("SIM000001"));
  ASSERT_TRUE(elsewhere.held());
  tqcommio::SessionClaim session;
  const platform::DWORD start = clock_.TickCount();
  // The lock is never given back, so HoldSerial has to use up its wait, at least 1000 ticks of the
  // virtual clock, before it answers Busy.
  EXPECT_EQ(session.HoldSerial("SIM000001"), LockState::Busy);
  EXPECT_GE(clock_.TickCount() - start, 1000u);
  EXPECT_TRUE(tqcommio::ScannerClaimedElsewhere(tqcommio::SerialKey("SIM000001")));
}

} // namespace
} // namespace tq::test
