#pragma once

#include "app/context.h"
#include "platform/fake/virtual_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/transport/support/device_peer.h"
#include "transport/tqcommio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tq::test {

// A private runtime folder, a context of its own on a virtual clock, the
// transport logging into the test's folder.
class TransportTest : public RuntimeDirTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Whether nothing of a failed open is left: no record, and the in-use
  // mutexes of the device path (if given) and of the type's model are free.
  void ExpectNothingHeld(std::int32_t type, const std::string& devicePath = "");

  std::vector<std::string> LogLines() const { return log_->Lines(); }

  // Made first: the clock and any scripted devices go into it.
  Context context_;
  platform::fake::VirtualClock clock_;
  std::unique_ptr<LogCapture> log_;
};

} // namespace tq::test
