/*
 * Checks what closing a handle sends, logs and frees. A DevicePeer plays the device's end of the
 * connection, while FakeDevices scripts errors and counts opens and closes for single paths. The
 * last test takes one handle through a failed close, a refused send and a second close, so each of
 * its steps depends on the state left by the one before.
 */
#include "platform/fake/fake_device.h"
#include "platform/last_error.h"
#include "tests/transport/support/transport_fixture.h"
#include "transport/handle_table.h"

#include <gtest/gtest.h>

namespace {

using tq::test::DevicePeer;
using tq::test::TransportLine;

constexpr char kClose[] = "TqCommIo_CloseDevice";

class CloseTest : public tq::test::TransportTest {};

TEST_F(CloseTest, DummyDeviceGetsDisconnectBeforeItsPipeCloses) {
  // This socket in the pipe folder stands for the pipe \\.\pipe\DammyBrantelDevice, the name under
  // which the open holds it and which is checked at the end.
  DevicePeer pipe(tq::test::PipeDir() + "/DammyBrantelDevice");
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_DUMMY;
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  ASSERT_TRUE(pipe.Accept());

  ASSERT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  EXPECT_EQ(pipe.Receive(), "Disconnect");
  EXPECT_EQ(pipe.Receive(100), std::nullopt); // then the end of the connection
  EXPECT_TRUE(LogLines().empty());
  ExpectNothingHeld(TQIO_DEVICE_DUMMY, "\\\\.\\pipe\\DammyBrantelDevice");
}

TEST_F(CloseTest, OtherDevicesGetNoFarewell) {
  DevicePeer scanner(tq::test::DevicesDir() + "/" + tq::test::StillImageName("3005", "1-1"));
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_RV38;
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  ASSERT_TRUE(scanner.Accept());
  ASSERT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  // A farewell such as the dummy device's "Disconnect" would be returned here as a message.
  EXPECT_EQ(scanner.Receive(100), std::nullopt);
}

TEST_F(CloseTest, DummyDeviceWhosePipeIsGoneStillCloses) {
  DevicePeer pipe(tq::test::PipeDir() + "/DammyBrantelDevice");
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = TQIO_DEVICE_DUMMY;
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);
  ASSERT_TRUE(pipe.Accept());
  // The peer ends the connection first, so the farewell has nowhere to go. The close must still
  // succeed and free its record.
  pipe.Hangup();

  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQDV_STS_SUCCESS);
  // The farewell's failure is the send's own line; the close adds none.
  const std::vector<std::string> expected = {
      TransportLine("TqCommIo_SendData", TQIO_STS_EXECUTE_ERR, platform::ERROR_BROKEN_PIPE)};
  EXPECT_EQ(LogLines(), expected);
  EXPECT_EQ(tqcommio::RecordCount(), 0u);
}

TEST_F(CloseTest, FailedCloseKeepsTheRecordUntilALaterCloseFreesIt) {
  platform::fake::FakeDevices devices;
  const std::string base = tq::test::DevicesDir() + "/" + tq::test::StillImageName("2002", "1-1");
  DevicePeer interface(base);
  for (const char* suffix : {"\\0", "\\1", "\\2"}) {
    devices.Add(base + suffix);
  }
  // Calling Add again with a known path gives access to the same device, which is how the counts
  // are read further down. The error sits on the middle file, so the checks on \0 and \2 show that
  // a failure neither prevents nor undoes the other closes.
  devices.Add(base + "\\1").closeError = platform::ERROR_GEN_FAILURE;
  TQIO_HANDLE handle = nullptr;
  std::int32_t type = 4;
  ASSERT_EQ(TqCommIo_OpenDevice(&handle, &type), TQDV_STS_SUCCESS);

  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQIO_STS_EXECUTE_ERR);
  // All three were closed all the same.
  for (const char* suffix : {"\\0", "\\1", "\\2"}) {
    EXPECT_EQ(devices.Add(base + suffix).closes, 1) << suffix;
    EXPECT_EQ(devices.Add(base + suffix).openFiles, 0) << suffix;
  }
  const std::vector<std::string> expected = {
      TransportLine(kClose, TQIO_STS_EXECUTE_ERR, platform::ERROR_GEN_FAILURE)};
  EXPECT_EQ(LogLines(), expected);
  // The failed close leaves the handle valid, which is what lets the caller close it again.
  EXPECT_TRUE(tqcommio::IsOpenHandle(handle));

  // The record still marks the device as in use.
  TQIO_HANDLE other = nullptr;
  EXPECT_EQ(TqCommIo_OpenDevice(&other, &type), TQIO_STS_USED_DEVICE);
  std::uint32_t n = 2;
  // The record is there but its files are closed, so the send fails and writes a log line of its
  // own.
  EXPECT_EQ(TqCommIo_SendData(handle, "DD", &n, 100), TQIO_STS_EXECUTE_ERR);
  // The second close finds no files, answers NONE_DEVICE silently and frees
  // the record with its in-use names, so the scanner can be opened again.
  EXPECT_EQ(TqCommIo_CloseDevice(handle), TQIO_STS_NONE_DEVICE);
  // One line from the first close and one from the send; the refused open and the second close add
  // none.
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_FALSE(tqcommio::IsOpenHandle(handle));
  EXPECT_EQ(tqcommio::RecordCount(), 0u);
  for (const char* suffix : {"\\0", "\\1", "\\2"}) {
    // Without this the last close below would fail on \1 again.
    devices.Add(base + suffix).closeError = 0;
  }
  ASSERT_EQ(TqCommIo_OpenDevice(&other, &type), TQDV_STS_SUCCESS);
  EXPECT_EQ(TqCommIo_CloseDevice(other), TQDV_STS_SUCCESS);
}

} // namespace
