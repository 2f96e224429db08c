/*
 * Gives each transport test its own log and checks that an open or close left no record or mutex
 * behind.
 */
#include "tests/transport/support/transport_fixture.h"

#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "transport/handle_table.h"
#include "transport/in_use_mutex.h"

namespace tq::test {

void TransportTest::SetUp() {
  RuntimeDirTest::SetUp();
  log_ = std::make_unique<LogCapture>(dir_.path());
  TqCommIo_Initialize(log_->module());
}

void TransportTest::TearDown() {
  log_.reset();
  RuntimeDirTest::TearDown();
}

void TransportTest::ExpectNothingHeld(std::int32_t type, const std::string& devicePath) {
  EXPECT_EQ(tqcommio::RecordCount(), 0u);
  std::vector<std::string> names = {tqcommio::InUseMutexName(tqcommio::ModelMutexText(type))};
  if (!devicePath.empty()) {
    names.push_back(tqcommio::InUseMutexName(devicePath));
  }
  for (const auto& name : names) {
    // Create also succeeds on a mutex that exists already, so only the last error tells a free
    // name from a held one. It must be read before another call changes it.
    platform::NamedMutex m = platform::NamedMutex::Create(name);
    EXPECT_TRUE(m.valid()) << name;
    EXPECT_NE(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS) << name << " is still held";
  }
}

} // namespace tq::test
