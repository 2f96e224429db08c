/*
 * Drives sends, receives and closes through success, time-out, failure and misuse, checking the
 * status together with the length written back, the log lines and whether the handle still works.
 * One fixture talks to a real socket peer; the other scripts a fake device on virtual time, for
 * exact delays and chosen errors. The length is both input and output, so tests set it again where
 * a call may have changed it. A time-out leaves the handle usable, while an execution error faults
 * it until it is closed.
 */
#include "platform/fake/fake_device.h"
#include "platform/last_error.h"
#include "tests/transport/support/transport_fixture.h"
#include "transport/handle_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace {

using tq::test::DevicePeer;
using tq::test::TransportLine;

constexpr char kSend[] = "TqCommIo_SendData";
constexpr char kRecv[] = "TqCommIo_RecvData";

// An open scanner over a real socket peer.
class SocketTransferTest : public tq::test::TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // The peer must listen before the open, which needs something to connect to. Accept can come
    // afterwards because the connection waits in the listen queue.
    peer_ =
        std::make_unique<DevicePeer>(tq::test::DevicesDir() + "/" + tq::test::StillImageName("3005", "1-2"));
    std::int32_t type = TQIO_DEVICE_RV38;
    ASSERT_EQ(TqCommIo_OpenDevice(&handle_, &type), TQDV_STS_SUCCESS);
    ASSERT_TRUE(peer_->Accept());
  }
  void TearDown() override {
    // Some tests close the handle themselves, and a second close would be refused with a handle
    // error.
    if (tqcommio::IsOpenHandle(handle_)) {
      EXPECT_EQ(TqCommIo_CloseDevice(handle_), TQDV_STS_SUCCESS);
    }
    peer_.reset();
    TransportTest::TearDown();
  }

  std::unique_ptr<DevicePeer> peer_;
  TQIO_HANDLE handle_ = nullptr;
};

TEST_F(SocketTransferTest, EachSendIsOnePacket) {
  std::uint32_t n = 5;
  ASSERT_EQ(TqCommIo_SendData(handle_, "FV1\r\n", &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(n, 5u);
  n = 2;
  ASSERT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQDV_STS_SUCCESS);
  // Both packets were queued before the first read, so a stream without packet borders could have
  // returned them joined.
  EXPECT_EQ(peer_->Receive(), "FV1\r\n");
  EXPECT_EQ(peer_->Receive(), "DD");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(SocketTransferTest, ShortAnswerLeavesTheRestOfTheBufferZero) {
  // The literal is split because a hex escape takes every hex digit that follows: in "\x06FV" the
  // F would become part of the number.
  peer_->Send("\x06"
              "FV");
  // The filler 0xAA shows that the zeros were written by the receive: 512 - 3 = 509 of them after
  // the answer.
  std::vector<unsigned char> buf(512, 0xAA);
  std::uint32_t n = 512;
  ASSERT_EQ(TqCommIo_RecvData(handle_, buf.data(), &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 3), "\x06"
                                                       "FV");
  EXPECT_EQ(std::count(buf.begin() + 3, buf.end(), 0), 509);
}

TEST_F(SocketTransferTest, AReceiveTakesOnePacketCutToItsLength) {
  peer_->Send("0123456789");
  peer_->Send("next");
  char buf[16] = {};
  // Room for 4 of the 10 bytes: the other six are dropped with their packet, so the next receive
  // starts at "next".
  std::uint32_t n = 4;
  ASSERT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(std::string(buf, n), "0123");
  n = sizeof buf;
  ASSERT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(std::string(buf, n), "next");
}

TEST_F(SocketTransferTest, ReceiveTimeOutLeavesTheHandleHealthyAndWritesNoLine) {
  {
    // Freed right after the time-out: a transfer still running would write into freed memory.
    auto buf = std::make_unique<char[]>(64);
    std::uint32_t n = 64;
    // A leftover value, to show that the receive sets the last error to success itself.
    platform::SetLastError(0x77);
    EXPECT_EQ(TqCommIo_RecvData(handle_, buf.get(), &n, 5), TQIO_STS_WAIT_TIMEOUT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SUCCESS);
  }
  EXPECT_TRUE(LogLines().empty());

  peer_->Send("ACK");
  char buf[64];
  std::uint32_t n = sizeof buf;
  ASSERT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQDV_STS_SUCCESS);
  EXPECT_EQ(std::string(buf, n), "ACK");
}

TEST_F(SocketTransferTest, SendTimeOutWhenTheDeviceTakesNothingIsLoggedWithLastErrorZero) {
  // Fill the connection until the device stops taking packets.
  const std::string chunk(4096, 'x');
  std::uint32_t n = 0;
  TqStatus status = TQDV_STS_SUCCESS;
  // How many packets the connection takes depends on the system's socket buffers, so the loop runs
  // to the first send that fails. The limit of 10000 keeps a connection that never fills from
  // hanging the test.
  for (int i = 0; i < 10000 && status == TQDV_STS_SUCCESS; ++i) {
    n = static_cast<std::uint32_t>(chunk.size());
    status = TqCommIo_SendData(handle_, chunk.data(), &n, 5);
  }
  ASSERT_EQ(status, TQIO_STS_WAIT_TIMEOUT);
  EXPECT_EQ(n, 0u);
  // One line in all: the sends that succeeded before the time-out wrote none.
  ASSERT_EQ(LogLines().size(), 1u);
  // Spelled out instead of built with TransportLine, so that the format itself is checked: the 17
  // characters of the name are padded to 32.
  EXPECT_EQ(LogLines()[0], "TqCommIo_SendData               :Status=0x2021000f:GetLastError=0x00000000");

  // Still healthy: once the device reads, sending works again.
  while (peer_->HasPacket()) {
    peer_->Receive();
  }
  n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQDV_STS_SUCCESS);
}

TEST_F(SocketTransferTest, FailedSendFaultsTheHandleUntilClosed) {
  peer_->Hangup();
  std::uint32_t n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQIO_STS_EXECUTE_ERR);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0], TransportLine(kSend, TQIO_STS_EXECUTE_ERR, platform::ERROR_BROKEN_PIPE));

  // From now on the device counts as gone, without touching it and without lines.
  n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQIO_STS_NONE_DEVICE);
  // The failed send above set n to 0; here it keeps its 2, because a faulted handle is refused
  // before any transfer starts. The receive below leaves its length and buffer alone in the same
  // way.
  EXPECT_EQ(n, 2u);
  char buf[4] = {'a', 'b', 'c', 'd'};
  n = sizeof buf;
  EXPECT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQIO_STS_NONE_DEVICE);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(LogLines().size(), 1u);
  // A faulted handle is still open, so closing it succeeds and must give back its record and
  // mutexes.
  EXPECT_EQ(TqCommIo_CloseDevice(handle_), TQDV_STS_SUCCESS);
  ExpectNothingHeld(TQIO_DEVICE_RV38, peer_->path());
}

TEST_F(SocketTransferTest, ReceiveAtTheEndOfTheConnectionFailsWithoutALineAndFaults) {
  peer_->Hangup();
  char buf[8];
  std::uint32_t n = sizeof buf;
  EXPECT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQIO_STS_EXECUTE_ERR);
  EXPECT_EQ(n, 0u);
  // Unlike a failed send, a failed receive writes no line itself; TqCommIo_LogRecvStatus is there
  // for callers that count it as a failure.
  EXPECT_TRUE(LogLines().empty());
  n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQIO_STS_NONE_DEVICE);
}

TEST_F(SocketTransferTest, ZeroLengthsAndMissingPointersAreParameterErrors) {
  std::uint32_t zero = 0;
  char buf[4];
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &zero, 100), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(zero, 0u);
  EXPECT_EQ(TqCommIo_RecvData(handle_, buf, &zero, 100), TQIO_STS_PARAM_ERR);
  std::uint32_t n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, nullptr, &n, 100), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", nullptr, 100), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(TqCommIo_RecvData(handle_, nullptr, &n, 100), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(TqCommIo_RecvData(handle_, buf, nullptr, 100), TQIO_STS_PARAM_ERR);

  EXPECT_FALSE(peer_->HasPacket());
  const auto lines = LogLines();
  // In the order of the six calls above, since each refused call writes one line.
  const char* names[] = {kSend, kRecv, kSend, kSend, kRecv, kRecv};
  ASSERT_EQ(lines.size(), std::size(names));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first 54 characters are the name (32), ":Status=0x" (10), eight digits and ":Get", so
    // the value of the last error is not compared.
    EXPECT_EQ(lines[i].substr(0, 54), TransportLine(names[i], TQIO_STS_PARAM_ERR, 0).substr(0, 54)) << i;
  }
  // None of them faulted the handle.
  n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQDV_STS_SUCCESS);
}

TEST_F(SocketTransferTest, ClosedForeignAndNullHandlesAreRefusedWithALine) {
  ASSERT_EQ(TqCommIo_CloseDevice(handle_), TQDV_STS_SUCCESS);
  // A live record of the right type that no open returned: being a record is not enough for a
  // pointer to count as a handle.
  TqCommIoRecord foreign;
  const TQIO_HANDLE handles[] = {handle_, &foreign, nullptr};
  std::size_t lines = 0;
  for (TQIO_HANDLE h : handles) {
    std::uint32_t n = 2;
    char buf[2];
    EXPECT_EQ(TqCommIo_SendData(h, "DD", &n, 100), TQIO_STS_HANDLE_ERR);
    EXPECT_EQ(TqCommIo_RecvData(h, buf, &n, 100), TQIO_STS_HANDLE_ERR);
    // Neither refused transfer may touch the length.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(TqCommIo_CloseDevice(h), TQIO_STS_HANDLE_ERR);
    lines += 3;
  }
  const auto got = LogLines();
  ASSERT_EQ(got.size(), lines);
  const char* names[] = {kSend, kRecv, "TqCommIo_CloseDevice"};
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Each handle gets the same three calls in the same order, so line i belongs to names[i % 3];
    // three handles make nine lines.
    EXPECT_EQ(got[i].substr(0, 54), TransportLine(names[i % 3], TQIO_STS_HANDLE_ERR, 0).substr(0, 54)) << i;
  }
}

// Scripted devices on virtual time.
class FakeTransferTest : public tq::test::TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // The device must be added before the open, which finds it among the scripted ones.
    device_ = &devices_.Add("\\\\.\\UsbTqOmr0");
    std::int32_t type = 0;
    ASSERT_EQ(TqCommIo_OpenDevice(&handle_, &type), TQDV_STS_SUCCESS);
  }
  void TearDown() override {
    if (tqcommio::IsOpenHandle(handle_)) {
      TqCommIo_CloseDevice(handle_);
    }
    TransportTest::TearDown();
  }

  platform::fake::FakeDevices devices_;
  platform::fake::FakeDevice* device_ = nullptr;
  TQIO_HANDLE handle_ = nullptr;
};

TEST_F(FakeTransferTest, AnswerLaterThanTheTimeOutComesToTheNextReceive) {
  // The packet is due 300 after the first receive starts. That receive gives up at 100 without
  // using up the packet, and the second returns at 300, having waited only 200 of its 1000.
  device_->reads.push_back(platform::fake::FakeStep::Packet("RES", 300));
  char buf[8];
  std::uint32_t n = sizeof buf;
  EXPECT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQIO_STS_WAIT_TIMEOUT);
  EXPECT_EQ(clock_.Elapsed(), 100u);
  n = sizeof buf;
  ASSERT_EQ(TqCommIo_RecvData(handle_, buf, &n, 1000), TQDV_STS_SUCCESS);
  EXPECT_EQ(std::string(buf, n), "RES");
  EXPECT_EQ(clock_.Elapsed(), 300u);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(FakeTransferTest, EventCreationFailureReachesTheCaller) {
  devices_.FailEventCreation(platform::ERROR_NOT_ENOUGH_MEMORY);
  std::uint32_t n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQIO_STS_CREATE_EVENT_ERR);
  EXPECT_EQ(n, 2u);
  char buf[4] = {'a', 'b', 'c', 'd'};
  n = sizeof buf;
  EXPECT_EQ(TqCommIo_RecvData(handle_, buf, &n, 100), TQIO_STS_CREATE_EVENT_ERR);
  // The receive clears its length and buffer before it creates the event, so both are zero even
  // though nothing was transferred. The send above leaves its length as it was.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
  EXPECT_TRUE(device_->written.empty());
  const std::vector<std::string> expected = {
      TransportLine(kSend, TQIO_STS_CREATE_EVENT_ERR, platform::ERROR_NOT_ENOUGH_MEMORY),
      TransportLine(kRecv, TQIO_STS_CREATE_EVENT_ERR, platform::ERROR_NOT_ENOUGH_MEMORY)};
  EXPECT_EQ(LogLines(), expected);

  // Not a fault of the device.
  devices_.AllowEventCreation();
  n = 2;
  EXPECT_EQ(TqCommIo_SendData(handle_, "DD", &n, 100), TQDV_STS_SUCCESS);
}

TEST_F(FakeTransferTest, TransferResultsAndTheirLines) {
  using platform::fake::FakeStep;
  // The rows show two separate rules: the direction decides whether a line is written, and the
  // kind of failure decides whether the handle is faulted.
  struct Case {
    bool send;
    FakeStep step;
    TqStatus status;
    bool line;
    bool faults;
  };
  const Case cases[] = {
      {true, FakeStep::TimeOut(), TQIO_STS_WAIT_TIMEOUT, true, false},
      {false, FakeStep::TimeOut(), TQIO_STS_WAIT_TIMEOUT, false, false},
      {true, FakeStep::Fail(platform::ERROR_GEN_FAILURE), TQIO_STS_EXECUTE_ERR, true, true},
      {false, FakeStep::Fail(platform::ERROR_GEN_FAILURE), TQIO_STS_EXECUTE_ERR, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.send ? "send " : "receive ") + std::to_string(c.status));
    // Clears the fault a failing row leaves; otherwise the next row would be refused as a missing
    // device before its step is used.
    handle_->fault = 0;
    (c.send ? device_->writes : device_->reads).push_back(c.step);
    // The log grows over all rows, so each row checks only what it added.
    const auto before = LogLines().size();
    std::uint32_t n = 2;
    char buf[2];
    const TqStatus got =
        c.send ? TqCommIo_SendData(handle_, "DD", &n, 250) : TqCommIo_RecvData(handle_, buf, &n, 250);
    EXPECT_EQ(got, c.status);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(handle_->fault, c.faults ? 1u : 0u);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), before + (c.line ? 1 : 0));
    if (c.line) {
      // A time-out is logged with last error 0, while a failure passes on the device's own error.
      // Only sends reach this point, hence kSend below.
      const platform::DWORD err = c.status == TQIO_STS_WAIT_TIMEOUT ? 0 : platform::ERROR_GEN_FAILURE;
      EXPECT_EQ(lines.back(), TransportLine(kSend, c.status, err));
    }
  }
}

TEST_F(FakeTransferTest, AReceiveTheCallerCountsAsFailedGetsTheTransportsLine) {
  const TqStatus statuses[] = {TQIO_STS_WAIT_TIMEOUT, TQIO_STS_EXECUTE_ERR, TQIO_STS_NONE_DEVICE,
                               TQIO_STS_USED_DEVICE, TQDV_STS_SUCCESS};
  for (TqStatus status : statuses) {
    SCOPED_TRACE(status);
    const auto before = LogLines().size();
    // Set right before the call because the line must carry the last error as the caller left it.
    platform::SetLastError(platform::ERROR_GEN_FAILURE);
    TqCommIo_LogRecvStatus(status);
    const auto lines = LogLines();
    // Asks the transport's own rule which statuses are quiet, so the test follows it when it
    // changes.
    if (IsQuietStatus(status)) {
      EXPECT_EQ(lines.size(), before);
    } else {
      ASSERT_EQ(lines.size(), before + 1);
      EXPECT_EQ(lines.back(), TransportLine(kRecv, status, platform::ERROR_GEN_FAILURE));
    }
  }
}

} // namespace
