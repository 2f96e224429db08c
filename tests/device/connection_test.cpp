/*
 * Tests the life of a connection to the scanner: opening it, by search or at a known path, closing
 * it, moving it and letting it go out of scope. After each step the tests check the traces it
 * leaves: the open count, the transport's records, the in-use mutexes and the log. One context
 * allows a single open connection; its state lives in the current Context, while the in-use
 * mutexes are shared by the whole process. A test starts its peer first, since an open without one
 * finds no scanner.
 */
#include "app/context.h"
#include "device/conf.h"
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
#include "tests/device/support/faulty_devices.h"
#include "tests/device/support/scripted_peer.h"
#include "transport/handle_table.h"
#include "transport/in_use_mutex.h"
#include "transport/tqcommio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConnectionTest : public DeviceLayerTest {
protected:
  // Starts the scanner without opening it, so that each test controls the open itself. The script
  // has one turn, enough for a single command.
  void StartPeer() {
    peer_ = std::make_unique<ScriptedPeer>(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}));
    ASSERT_TRUE(peer_->Start());
  }

  std::unique_ptr<ScriptedPeer> peer_;
};

TEST(ConfTest, DefaultsAreSixZerosThenTwoTwos) {
  static_assert(std::has_virtual_destructor_v<CTqDvRv38Conf>);
  // Eight four-byte values and nothing else: a further member, or a virtual function in this base
  // struct, would change the size and stop the build.
  static_assert(sizeof(tag_TQ_DV_RV38_CONF) == 8 * 4);
  CTqDvRv38Conf conf;
  EXPECT_THAT(conf.anValue, ElementsAre(0, 0, 0, 0, 0, 0, 2, 2));
  // The first and last values are changed, so a reset that misses either end of the array is
  // noticed.
  conf.anValue[0] = 7;
  conf.anValue[7] = 9;
  conf.SetDefaults();
  EXPECT_THAT(conf.anValue, ElementsAre(0, 0, 0, 0, 0, 0, 2, 2));
}

TEST_F(ConnectionTest, OpenWithoutScannerIsSilentAndLeavesLibraryIdle) {
  TqDvConnection connection;
  // No peer was started. A missing scanner is an ordinary outcome, so the status is returned but
  // not logged.
  EXPECT_EQ(TqDv_OpenSingle(connection), TQIO_STS_NONE_DEVICE);
  EXPECT_FALSE(connection.open());
  EXPECT_EQ(TqDv_OpenCount(), 0);
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ConnectionTest, OpenOfScannerInUseIsSilent) {
  StartPeer();
  platform::fake::VirtualClock clock; // the transport retries for about a second
  // Stands in for another user of the scanner: holding the mutex with the model's name is all it
  // takes for the open to be refused.
  platform::NamedMutex other = platform::NamedMutex::Create("TqIoComm[RV-38T/LM]");
  ASSERT_TRUE(other.valid());

  TqDvConnection connection;
  EXPECT_EQ(TqDv_OpenSingle(connection), TQIO_STS_USED_DEVICE);
  EXPECT_FALSE(connection.open());
  EXPECT_EQ(TqDv_OpenCount(), 0);
  EXPECT_THAT(LogLines(), IsEmpty());

  // Gives the name back, after which the same scanner opens; the refused attempt left nothing
  // behind that blocks it.
  other.Close();
  EXPECT_TRUE(OpenOrFail().open());
}

TEST_F(ConnectionTest, OpenGivesFreshHandleAndSendsNothing) {
  StartPeer();
  TqDvConnection& connection = OpenOrFail();
  ASSERT_TRUE(connection.open());
  EXPECT_EQ(TqDv_OpenCount(), 1);
  const TqDvHandle& handle = *connection.handle();
  // Opening asks the scanner nothing, so the information is not yet valid and the model name is
  // empty; the library's own name and version are filled in regardless.
  EXPECT_FALSE(handle.infoValid);
  EXPECT_EQ(handle.lastStatus, 0u);
  EXPECT_STREQ(handle.info.szLibName, "TqDvRv38");
  EXPECT_STREQ(handle.info.szLibVersion, "1.0.2.3");
  EXPECT_STREQ(handle.info.szModelName, "");
  EXPECT_THAT(handle.conf.anValue, ElementsAre(0, 0, 0, 0, 0, 0, 2, 2));
  const TqCdChannel& channel = handle.channel;
  EXPECT_EQ(channel.sendTimeoutMs, 500);
  EXPECT_EQ(channel.ackTimeoutMs, 500);
  EXPECT_EQ(channel.queryResponseTimeoutMs, 1000);
  EXPECT_EQ(channel.history.Count(), 0);

  // The first thing the scanner receives is the caller's first command.
  char response[16];
  std::int32_t length = sizeof response;
  ASSERT_EQ(TqCd_CmdAckRes(connection, "AB", 2, response, &length), TQDV_STS_SUCCESS);
  // Comparing the whole list shows that the open sent nothing: a command of its own would stand
  // before "AB".
  EXPECT_EQ(peer_->Commands(), std::vector<std::string>{"AB"});
}

TEST_F(ConnectionTest, SecondOpenFailsAndKeepsFirstHandle) {
  StartPeer();
  TqDvConnection& first = OpenOrFail();
  const TQDV_HANDLE firstHandle = first.handle();

  // Into another connection, and into the open one itself.
  TqDvConnection second;
  // A connection already open is reported with the memory allocation status, whichever connection
  // object the second open is given.
  EXPECT_EQ(TqDv_OpenSingle(second), TQDV_STS_MEM_ALLOC_ERR);
  EXPECT_EQ(TqDv_OpenSingle(first), TQDV_STS_MEM_ALLOC_ERR);

  EXPECT_FALSE(second.open());
  EXPECT_EQ(first.handle(), firstHandle);
  EXPECT_EQ(TqDv_OpenCount(), 1);
  const std::string line = StatusLine("TqDv_OpenSingle", TQDV_STS_MEM_ALLOC_ERR, "TQDV_STS_MEM_ALLOC_ERR");
  EXPECT_THAT(LogLines(), ElementsAre(line, line));
  char response[16];
  std::int32_t length = sizeof response;
  // An exchange, not just the unchanged handle, shows that the first connection still works after
  // both refusals.
  EXPECT_EQ(TqCd_CmdAckRes(first, "AB", 2, response, &length), TQDV_STS_SUCCESS);
}

TEST_F(ConnectionTest, OpenAtThePathOfAFirstOpenReachesOnlyThatScanner) {
  // Two scanners; "a-first" comes first in the enumeration order.
  ScriptedPeer first(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}), "a-first");
  // Both peers are in the enumeration at once, so the plain open has a real choice and must take
  // the first.
  ScriptedPeer second(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}), "b-second");
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  TqDvConnection& connection = OpenOrFail();
  char path[kTqDvDevicePathSize];
  // The path is copied into the test's own array while the connection is open; it is still needed
  // after the close and after the scanner has gone.
  ASSERT_EQ(TqDv_GetDevicePath(connection, path, sizeof path), TQDV_STS_SUCCESS);
  EXPECT_EQ(std::string(path), first.path());
  ASSERT_EQ(TqDv_Close(connection), TQDV_STS_SUCCESS);

  // The first one goes away: reopening at its path finds nothing, silently,
  // and never reaches the second.
  first.Stop();
  TqDvConnection again;
  // The second scanner is present all along, so a fallback to searching would succeed here and
  // fail the test.
  EXPECT_EQ(TqDv_OpenSingleAt(again, path), TQIO_STS_NONE_DEVICE);
  EXPECT_FALSE(again.open());
  EXPECT_EQ(TqDv_OpenCount(), 0);
  EXPECT_THAT(LogLines(), IsEmpty());

  // Its own path reaches the second one.
  ASSERT_EQ(TqDv_OpenSingleAt(again, second.path().c_str()), TQDV_STS_SUCCESS);
  char response[16];
  std::int32_t length = sizeof response;
  EXPECT_EQ(TqCd_CmdAckRes(again, "AB", 2, response, &length), TQDV_STS_SUCCESS);
  // Exactly one command: the failed reopen did not touch this scanner.
  EXPECT_EQ(second.Commands(), std::vector<std::string>{"AB"});
  EXPECT_EQ(TqDv_Close(again), TQDV_STS_SUCCESS);
}

TEST_F(ConnectionTest, DevicePathAndOpenAtRefuseBadArguments) {
  StartPeer();
  TqDvConnection& connection = OpenOrFail();
  char tiny[4];
  // A buffer too small for the path is refused outright instead of receiving a cut path, which
  // could not be used to reopen the scanner.
  EXPECT_EQ(TqDv_GetDevicePath(connection, tiny, sizeof tiny), TQDV_STS_PARAM_ERR);
  EXPECT_EQ(TqDv_GetDevicePath(connection, nullptr, 0), TQDV_STS_PARAM_ERR);
  ASSERT_EQ(TqDv_Close(connection), TQDV_STS_SUCCESS);
  char path[kTqDvDevicePathSize];
  // The arguments are good this time, so the status can only come from the closed connection.
  EXPECT_EQ(TqDv_GetDevicePath(connection, path, sizeof path), TQDV_STS_HANDLE_ERR);
  TqDvConnection again;
  EXPECT_EQ(TqDv_OpenSingleAt(again, nullptr), TQDV_STS_PARAM_ERR);
  EXPECT_FALSE(again.open());
  EXPECT_EQ(TqDv_OpenCount(), 0);
  // One line for each refused call, in call order, each naming the function that refused.
  EXPECT_THAT(LogLines(),
              ElementsAre(StatusLine("TqDv_GetDevicePath", TQDV_STS_PARAM_ERR, "TQDV_STS_PARAM_ERR"),
                          StatusLine("TqDv_GetDevicePath", TQDV_STS_PARAM_ERR, "TQDV_STS_PARAM_ERR"),
                          StatusLine("TqDv_GetDevicePath", TQDV_STS_HANDLE_ERR, "TQDV_STS_HANDLE_ERR"),
                          StatusLine("TqDv_OpenSingleAt", TQDV_STS_PARAM_ERR, "TQDV_STS_PARAM_ERR")));
}

TEST_F(ConnectionTest, CloseEndsTheConnectionAndSecondCloseIsHandleError) {
  StartPeer();
  TqDvConnection& connection = OpenOrFail();

  EXPECT_EQ(TqDv_Close(connection), TQDV_STS_SUCCESS);
  EXPECT_FALSE(connection.open());
  EXPECT_EQ(TqDv_OpenCount(), 0);
  EXPECT_THAT(LogLines(), IsEmpty());

  TqDvConnection never;
  // A connection that was closed and one that was never opened look the same to the library: both
  // give the handle status and one log line.
  EXPECT_EQ(TqDv_Close(connection), TQDV_STS_HANDLE_ERR);
  EXPECT_EQ(TqDv_Close(never), TQDV_STS_HANDLE_ERR);
  const std::string line = StatusLine("TqDv_Close", TQDV_STS_HANDLE_ERR, "TQDV_STS_HANDLE_ERR");
  EXPECT_THAT(LogLines(), ElementsAre(line, line));

  // The library is idle again: the scanner can be opened anew.
  EXPECT_TRUE(OpenOrFail().open());
}

TEST_F(ConnectionTest, CloseWhoseTransportCloseFailsStillDestroysHandle) {
  FaultyDevices devices;
  platform::fake::VirtualClock clock;
  StartPeer();
  TqDvConnection& connection = OpenOrFail();

  devices.failClose = true;
  // The transport's failure is returned to the caller, yet the connection is emptied and the count
  // drops, so there is nothing left for the caller to close again.
  EXPECT_EQ(TqDv_Close(connection), TQIO_STS_EXECUTE_ERR);

  EXPECT_FALSE(connection.open());
  EXPECT_EQ(TqDv_OpenCount(), 0);
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "[#STAMP]TqDv_Close                      :Status=0x20210001(TQIO_STS_EXECUTE_ERR): "
                        "GetLastError=0x0000001f");
  // Closing again cannot retry the transport: the handle is already gone, and that is what gets
  // reported.
  EXPECT_EQ(TqDv_Close(connection), TQDV_STS_HANDLE_ERR);
  // Destroying the handle tried the transport's close once more.
  EXPECT_EQ(devices.closes, 1);
}

TEST_F(ConnectionTest, OpenAfterFailedTransportCloseFindsTheLibraryIdle) {
  FaultyDevices devices;
  platform::fake::VirtualClock clock;
  StartPeer();
  devices.failClose = true;
  ASSERT_EQ(TqDv_Close(OpenOrFail()), TQIO_STS_EXECUTE_ERR);
  // Cleared before the reopen, so that the close at the end of the test goes through normally.
  devices.failClose = false;

  TqDvConnection again;
  // Destroying the handle closed the transport record once more, which freed
  // its in-use names: the scanner is not locked out until the process ends.
  ASSERT_EQ(TqDv_OpenSingle(again), TQDV_STS_SUCCESS);
  EXPECT_TRUE(again.open());
  // Closed here: its device file refers to the faulty devices of this scope.
  EXPECT_EQ(TqDv_Close(again), TQDV_STS_SUCCESS);
}

TEST_F(ConnectionTest, AClosedConnectionIsRefusedEverywhere) {
  StartPeer();
  // The closed connection is kept while the same scanner is opened through another object, so a
  // call that fell back on whatever is open would be caught.
  TqDvConnection& stale = OpenOrFail();
  ASSERT_EQ(TqDv_Close(stale), TQDV_STS_SUCCESS);
  TqDvConnection current;
  ASSERT_EQ(TqDv_OpenSingle(current), TQDV_STS_SUCCESS);

  TQ_DV_INFO info{};
  char response[16];
  std::int32_t length = sizeof response;
  EXPECT_EQ(TqDv_GetInfo(stale, &info), TQDV_STS_HANDLE_ERR);
  EXPECT_EQ(TqCd_CmdAckRes(stale, "AB", 2, response, &length), TQDV_STS_HANDLE_ERR);
  EXPECT_EQ(TqDv_Close(stale), TQDV_STS_HANDLE_ERR);
  // None of the refused calls was passed on to the scanner, and the refused close did not end the
  // current connection either.
  EXPECT_TRUE(peer_->Commands().empty());
  EXPECT_TRUE(current.open());
  EXPECT_EQ(TqDv_OpenCount(), 1);
}

// Whoever holds the connection last closes the scanner when it ends: the
// handle, the transport record and the in-use names all go, and nothing is
// logged.
TEST_F(ConnectionTest, TheEndOfTheConnectionClosesTheScanner) {
  StartPeer();
  // The name under which the transport marks this model as in use; expectClosed uses it to see
  // whether the mark has gone.
  const std::string model = tqcommio::InUseMutexName(tqcommio::ModelMutexText(TQIO_DEVICE_RV38));
  auto expectClosed = [&](const char* how) {
    EXPECT_EQ(TqDv_OpenCount(), 0) << how;
    EXPECT_EQ(tqcommio::RecordCount(), 0u) << how;
    // Creating a named mutex also succeeds when the name exists, and only the last error tells the
    // two apart, so it must be read before another call can change it. The mutex is released when
    // the lambda returns and does not block the next open.
    platform::NamedMutex mutex = platform::NamedMutex::Create(model);
    ASSERT_TRUE(mutex.valid()) << how;
    EXPECT_NE(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS)
        << how << ": the model's mutex is held";
  };
  {
    // There is no call to TqDv_Close: leaving the block has to close the scanner.
    TqDvConnection scoped;
    ASSERT_EQ(TqDv_OpenSingle(scoped), TQDV_STS_SUCCESS);
    ASSERT_EQ(tqcommio::RecordCount(), 1u);
  }
  expectClosed("out of scope");

  TqDvConnection first;
  ASSERT_EQ(TqDv_OpenSingle(first), TQDV_STS_SUCCESS);
  // Moving passes the handle on without closing it: the count is still 1 after a move construction
  // and a move assignment.
  TqDvConnection second(std::move(first));
  EXPECT_FALSE(first.open()); // a moved-from connection is empty
  EXPECT_TRUE(second.open());
  TqDvConnection third;
  third = std::move(second);
  EXPECT_EQ(TqDv_OpenCount(), 1) << "handed over, not opened again";
  // Assigning over an open connection closes the one it held. The value assigned is empty, so
  // nothing takes its place.
  third = TqDvConnection();
  expectClosed("replaced by an empty one");
  EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(ConnectionTest, ANewContextStartsEmptyAndTheOuterOneComesBack) {
  StartPeer();
  TqDvConnection& outer = OpenOrFail();
  // Leaves the name in the outer context's buffer, which has to be empty inside the inner context
  // and hold the name again afterwards.
  ASSERT_TRUE(LookupStatusName(TQIO_STS_WAIT_TIMEOUT));
  {
    // Constructing a Context makes it the current one, and its destructor brings the previous one
    // back; the outer connection stays open meanwhile but is not counted here.
    Context inner;
    EXPECT_EQ(TqDv_OpenCount(), 0);
    EXPECT_EQ(tqcommio::RecordCount(), 0u);
    EXPECT_EQ(TqDv_LogModule(), 0);
    // Without a log module the two layers report different values: 0 from the device layer,
    // kNoModule from the transport.
    EXPECT_EQ(TqCommIo_LogModule(), platform::kNoModule);
    EXPECT_STREQ(StatusNameBuffer(), "");

    // A single setting on the context serves both layers.
    inner.SetLogModule(0x4711);
    EXPECT_EQ(TqDv_LogModule(), 0x4711);
    EXPECT_EQ(TqCommIo_LogModule(), 0x4711);
  }
  EXPECT_EQ(TqDv_OpenCount(), 1);
  EXPECT_EQ(tqcommio::RecordCount(), 1u);
  EXPECT_EQ(TqDv_LogModule(), kLogModule);
  EXPECT_EQ(TqCommIo_LogModule(), kLogModule);
  EXPECT_STREQ(StatusNameBuffer(), "TQIO_STS_WAIT_TIMEOUT");
  EXPECT_EQ(TqDv_Close(outer), TQDV_STS_SUCCESS);
}

TEST_F(ConnectionTest, TheInUseMutexesStayProcessWideAcrossContexts) {
  StartPeer();
  TqDvConnection& outer = OpenOrFail();
  {
    Context inner;
    platform::fake::VirtualClock clock; // the transport retries for about a second
    TqDvConnection connection;
    // The inner context counts no open connection, so the device layer lets the call through; it
    // is the transport that refuses, because the outer connection still holds the mutexes. Hence
    // the in-use status and not the memory allocation one.
    EXPECT_EQ(TqDv_OpenSingle(connection), TQIO_STS_USED_DEVICE);
    EXPECT_FALSE(connection.open());
  }
  EXPECT_EQ(TqDv_Close(outer), TQDV_STS_SUCCESS);
}

TEST_F(ConnectionTest, ClockDevicesAndResourcesAreTheContexts) {
  platform::Clock& before = platform::CurrentClock();
  const ResourceSet empty{};
  {
    Context inner;
    platform::fake::VirtualClock clock{5000};
    platform::fake::FakeDevices devices;
    // Created after the clock and the devices it is given, so it is destroyed before them and
    // never refers to objects that have ended.
    Context innermost;
    innermost.UseClock(clock);
    innermost.UseDevices(devices);
    innermost.UseResources(empty);
    EXPECT_EQ(&platform::CurrentClock(), &clock);
    EXPECT_EQ(platform::GetTickCount(), 5000u);
    // The device is listed but refuses to open, so the last error checked below shows that the
    // lookup went to this set of devices.
    devices.Add("\\\\.\\scripted").openError = platform::ERROR_ACCESS_DENIED;
    EXPECT_EQ(platform::OpenDeviceFile("\\\\.\\scripted", platform::GENERIC_READ), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
    // The resource set is empty, so the licence page is not found here; after the block the same
    // lookup succeeds again.
    EXPECT_EQ(FindResourceA(platform::kSelfModule, IDR_LICENSE, RT_HTML), nullptr);
  }
  // Compares addresses: the very same clock object must be back, not merely one showing a similar
  // time.
  EXPECT_EQ(&platform::CurrentClock(), &before);
  EXPECT_NE(FindResourceA(platform::kSelfModule, IDR_LICENSE, RT_HTML), nullptr);
}

} // namespace
} // namespace tq::test
