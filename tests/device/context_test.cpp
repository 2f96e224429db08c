/*
 * Checks that a Context carries the library's state: the open handle, transport records, log
 * modules, status name buffer, clock, devices and resources. A Context takes over when it is
 * constructed and hands back to the one before it when its scope ends, so the tests nest them in
 * blocks and ask the same functions inside and after. The named in-use mutexes are the exception,
 * being shared by the whole process.
 */
#include "app/context.h"

#include "device/handle.h"
#include "device/log_module.h"
#include "device/tqdv.h"
#include "diag/status.h"
#include "platform/clock.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/virtual_clock.h"
#include "platform/named_mutex.h"
#include "resources/resources.h"
#include "tests/device/support/device_fixture.h"
#include "tests/device/support/scripted_peer.h"
#include "transport/handle_table.h"
#include "transport/in_use_mutex.h"
#include "transport/tqcommio.h"

#include <gtest/gtest.h>

#include <memory>

namespace tq::test {
namespace {

class ContextTest : public DeviceLayerTest {
protected:
  void StartPeer() {
    peer_ = std::make_unique<ScriptedPeer>(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}));
    ASSERT_TRUE(peer_->Start());
  }

  std::unique_ptr<ScriptedPeer> peer_;
};

TEST_F(ContextTest, ANewContextStartsEmptyAndTheOuterOneComesBack) {
  StartPeer();
  TQDV_HANDLE outer = OpenOrFail();
  // Fills the outer context's status name buffer, so that the inner one can be seen starting empty
  // and the text can be seen coming back.
  ASSERT_TRUE(LookupStatusName(TQIO_STS_WAIT_TIMEOUT));
  {
    Context inner;
    EXPECT_EQ(TqDv_SlotHandle(), nullptr);
    EXPECT_EQ(TqDv_OpenCount(), 0);
    EXPECT_FALSE(TqDv_IsOpenHandle(outer));
    EXPECT_EQ(tqcommio::RecordCount(), 0u);
    EXPECT_EQ(TqDv_LogModule(), 0);
    EXPECT_EQ(TqCommIo_LogModule(), platform::kNoModule);
    EXPECT_STREQ(StatusNameBuffer(), "");

    // One setter feeds both layers, device and transport.
    inner.SetLogModule(0x4711);
    EXPECT_EQ(TqDv_LogModule(), 0x4711);
    EXPECT_EQ(TqCommIo_LogModule(), 0x4711);
  }
  EXPECT_EQ(TqDv_SlotHandle(), outer);
  EXPECT_EQ(TqDv_OpenCount(), 1);
  EXPECT_EQ(tqcommio::RecordCount(), 1u);
  EXPECT_EQ(TqDv_LogModule(), kLogModule);
  EXPECT_EQ(TqCommIo_LogModule(), kLogModule);
  EXPECT_STREQ(StatusNameBuffer(), "TQIO_STS_WAIT_TIMEOUT");
  EXPECT_EQ(TqDv_Close(outer), TQDV_STS_SUCCESS);
}

TEST_F(ContextTest, TheInUseMutexesStayTheProcesssAcrossContexts) {
  StartPeer();
  TQDV_HANDLE outer = OpenOrFail();
  {
    Context inner;
    platform::fake::VirtualClock clock; // the transport retries for about a second
    TQDV_HANDLE handle = nullptr;
    // The inner context's tables are empty, yet the open fails, because the outer handle still
    // holds the mutex.
    EXPECT_EQ(TqDv_OpenSingle(&handle), TQIO_STS_USED_DEVICE);
    EXPECT_EQ(handle, nullptr);
  }
  EXPECT_EQ(TqDv_Close(outer), TQDV_STS_SUCCESS);
}

TEST_F(ContextTest, EndingAContextClosesWhatItLeftOpen) {
  StartPeer();
  {
    Context inner;
    TQDV_HANDLE handle = OpenOrFail();
    ASSERT_TRUE(TqDv_IsOpenHandle(handle));
  }
  // These three checks look at the outer context, which opened nothing itself; whether the inner
  // handle was closed shows in the mutex below.
  EXPECT_EQ(TqDv_SlotHandle(), nullptr);
  EXPECT_EQ(TqDv_OpenCount(), 0);
  EXPECT_EQ(tqcommio::RecordCount(), 0u);
  const std::string model = tqcommio::InUseMutexName(tqcommio::ModelMutexText(TQIO_DEVICE_RV38));
  // As in Win32, creating a name that is in use succeeds too, so only the last error tells the two
  // cases apart.
  platform::NamedMutex mutex = platform::NamedMutex::Create(model);
  ASSERT_TRUE(mutex.valid());
  EXPECT_NE(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS) << "the model's mutex is still held";
}

TEST_F(ContextTest, ClockDevicesAndResourcesAreTheContexts) {
  platform::Clock& before = platform::CurrentClock();
  const ResourceSet empty{};
  {
    Context inner;
    // Clock and devices are declared before the innermost context that uses them, so they are
    // destroyed after it.
    platform::fake::VirtualClock clock{5000};
    platform::fake::FakeDevices devices;
    Context innermost;
    innermost.UseClock(clock);
    innermost.UseDevices(devices);
    innermost.UseResources(empty);
    EXPECT_EQ(&platform::CurrentClock(), &clock);
    EXPECT_EQ(platform::GetTickCount(), 5000u);
    devices.Add("\\\\.\\scripted").openError = platform::ERROR_ACCESS_DENIED;
    EXPECT_EQ(platform::OpenDeviceFile("\\\\.\\scripted", platform::GENERIC_READ), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(FindResourceA(platform::kSelfModule, IDR_LICENSE, RT_HTML), nullptr);
  }
  EXPECT_EQ(&platform::CurrentClock(), &before);
  EXPECT_NE(FindResourceA(platform::kSelfModule, IDR_LICENSE, RT_HTML), nullptr);
}

} // namespace
} // namespace tq::test
