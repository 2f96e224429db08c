/*
 * Exercises TqCd_CmdAckRes, which sends one command and reads an acknowledge and then a response,
 * against a scripted peer that plays the scanner. A test scripts the packets of each turn, opens
 * the connection through StartPeer and then sends commands, mostly through Exchange. It checks the
 * status, the bytes and length handed back, the commands the peer saw, and the log together with
 * the channel's history. StartPeer has to come before any exchange on the open connection, and a
 * script needs one turn for each command that reaches the peer.
 */
#include "device/handle.h"
#include "device/tqdv.h"
#include "platform/fake/virtual_clock.h"
#include "tests/device/support/device_fixture.h"
#include "tests/device/support/faulty_devices.h"
#include "tests/device/support/scripted_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CommandTest : public DeviceLayerTest {
protected:
  // Starts a peer that answers every command with the packets of one turn.
  void StartPeer(ScriptedPeer::Responder responder) {
    // The peer has to be running before the open, since an open that finds no scanner fails with
    // TQIO_STS_NONE_DEVICE.
    peer_ = std::make_unique<ScriptedPeer>(std::move(responder));
    ASSERT_TRUE(peer_->Start());
    OpenOrFail();
  }

  TqStatus Exchange(const std::string& command, std::string* response = nullptr,
                    std::int32_t capacity = 256) {
    // At least one byte is allocated even for a capacity of zero, so the pointer passed is valid
    // and only the capacity is at fault. The 0x7f filler makes bytes that were never written stand
    // out.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(capacity, 1)), '\x7f');
    // Goes in as the capacity of the buffer and comes back as the number of response bytes stored
    // there.
    std::int32_t length = capacity;
    const TqStatus status = TqCd_CmdAckRes(connection_, command.data(),
                                           static_cast<std::int32_t>(command.size()), buffer.data(), &length);
    lastLength_ = length;
    if (response != nullptr) {
      response->assign(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
    }
    return status;
  }

  std::unique_ptr<ScriptedPeer> peer_;
  // The length the last Exchange got back; it starts at -1, a value no test here expects, so a
  // missing exchange cannot pass for an empty response.
  std::int32_t lastLength_ = -1;
};

// One scripted turn and its outcome. The status name is the text expected in the log line; it
// stays empty for success, which logs nothing.
struct AnswerCase {
  const char* label;
  Packets answer;
  TqStatus status;
  const char* statusName;
};

class CommandAnswerTest : public CommandTest, public ::testing::WithParamInterface<AnswerCase> {};

// Each answer to the command "AB1" and the status it gives; a failure is
// reported with the history, a success writes nothing.
TEST_P(CommandAnswerTest, GivesStatusAndReportsFailures) {
  const AnswerCase& c = GetParam();
  StartPeer(ScriptedPeer::Script({c.answer}));

  EXPECT_EQ(Exchange("AB1"), c.status);
  // An ASSERT, because the log checks below only make sense if exactly this one command went out.
  ASSERT_EQ(peer_->Commands(), std::vector<std::string>{"AB1"});

  const std::vector<std::string> log = LogLines();
  if (c.status == TQDV_STS_SUCCESS) {
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(HistoryLines(*connection_.handle()).size(), 3u); // command, acknowledge, response
  } else {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), StatusLine("TqCd_CmdAckRes", c.status, c.statusName));
    // A history line starts with a ten-digit stamp in brackets, 12 characters in all, which is cut
    // off here because its value varies.
    EXPECT_EQ(log.front().substr(12), "<(0003bytes)AB1");        // the history came first...
    EXPECT_THAT(HistoryLines(*connection_.handle()), IsEmpty()); // ...and was emptied
  }
}

// A first byte 0x06 followed by any second byte acknowledges; otherwise the second byte picks the
// NAK status: '1' command, '2' parameter, '3' its own status, anything else unknown. The response
// must echo the first two command bytes, case included, so "Ab" does not match "AB1". A result
// other than "00" becomes a status with its two ASCII codes in the low half: "J1" is 0x4A 0x31,
// giving 0x20014A31.
INSTANTIATE_TEST_SUITE_P(
    Answers, CommandAnswerTest,
    ::testing::Values(
        AnswerCase{"AckAndResult00", {AckPacket(), ResponsePacket("AB", "00", "data")}, TQDV_STS_SUCCESS, ""},
        AnswerCase{"AckAnySecondByte", {"\x06\xff", ResponsePacket("AB")}, TQDV_STS_SUCCESS, ""},
        AnswerCase{"AckSingleByte",
                   {std::string("\x06", 1)},
                   TQDV_STS_SHORT_RESPONSE_ERR,
                   "TQDV_STS_SHORT_RESPONSE_ERR"},
        AnswerCase{"NakCommand", {NakPacket('1')}, TQDV_STS_RECVED_NAK_CMD, "TQDV_STS_RECVED_NAK_CMD"},
        AnswerCase{"NakParameter", {NakPacket('2')}, TQDV_STS_RECVED_NAK_PRM, "TQDV_STS_RECVED_NAK_PRM"},
        AnswerCase{"NakKind3", {NakPacket('3')}, TQDV_STS_RECVED_NAK_NON, "TQDV_STS_RECVED_NAK_NON"},
        AnswerCase{"NakOtherKind", {"X9"}, TQDV_STS_RECVED_NAK_UNKNOWN, "TQDV_STS_RECVED_NAK_UNKNOWN"},
        AnswerCase{"ZeroByteThenKind1",
                   {std::string("\0"
                                "1",
                                2)},
                   TQDV_STS_RECVED_NAK_CMD,
                   "TQDV_STS_RECVED_NAK_CMD"},
        AnswerCase{"ResponseOf4Bytes",
                   {AckPacket(), "AB00"},
                   TQDV_STS_SHORT_RESPONSE_ERR,
                   "TQDV_STS_SHORT_RESPONSE_ERR"},
        AnswerCase{"FirstEchoByteDiffers",
                   {AckPacket(), ResponsePacket("XB")},
                   TQDV_STS_DIFF_RES_CMD,
                   "TQDV_STS_DIFF_RES_CMD"},
        AnswerCase{"SecondEchoByteDiffers",
                   {AckPacket(), ResponsePacket("Ab")},
                   TQDV_STS_DIFF_RES_CMD,
                   "TQDV_STS_DIFF_RES_CMD"},
        AnswerCase{"Result01", {AckPacket(), ResponsePacket("AB", "01")}, 0x20013031, "DeviceError[01]"},
        AnswerCase{"ResultJ1", {AckPacket(), ResponsePacket("AB", "J1")}, 0x20014A31, "DeviceError[J1]"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

TEST_F(CommandTest, ResponseOfFiveBytesIsSuccessWithoutData) {
  // Five bytes is the shortest response accepted; four, as in the table above, count as short. The
  // fifth byte is not checked and is handed back like the rest.
  StartPeer(ScriptedPeer::Script({{AckPacket(), "AB00!"}}));
  std::string response;
  EXPECT_EQ(Exchange("AB", &response), TQDV_STS_SUCCESS);
  EXPECT_EQ(response, "AB00!");
  EXPECT_EQ(lastLength_, 5);
}

TEST_F(CommandTest, DeviceErrorLeavesResponseInCallersBuffer) {
  StartPeer(ScriptedPeer::Script({{AckPacket(), ResponsePacket("DD", "J1", "xyz")}}));
  std::string response;
  // The echo check covers only "DD", so the trailing carriage return does not disturb it. Though
  // the status is an error, the caller still gets the response: "DD", "J1", a space and "xyz", 8
  // bytes.
  EXPECT_EQ(Exchange("DD\r", &response), 0x20014A31u);
  EXPECT_EQ(response, "DDJ1 xyz");
  EXPECT_EQ(lastLength_, 8);
}

TEST_F(CommandTest, ResponseIsCutToCapacity) {
  StartPeer(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB", "00", "0123456789")}}));
  std::string response;
  // The response is 15 bytes long and the buffer takes 8. Cutting it is no error: the echo and
  // result fit, and the caller sees the first three data bytes.
  EXPECT_EQ(Exchange("AB", &response, 8), TQDV_STS_SUCCESS);
  EXPECT_EQ(response, "AB00 012");
}

TEST_F(CommandTest, LongCommandIsSentWholeAndStoredCut) {
  StartPeer(ScriptedPeer::Script({{AckPacket(), ResponsePacket("FD")}}));
  std::string command = "FD";
  // Adds 598 digits to "FD", which makes 600 bytes, more than both the stored copy and the history
  // line can hold.
  for (int i = 0; command.size() < 600; ++i) {
    command += static_cast<char>('0' + i % 10);
  }

  EXPECT_EQ(Exchange(command), TQDV_STS_SUCCESS);

  ASSERT_EQ(peer_->Commands().size(), 1u);
  EXPECT_EQ(peer_->Commands()[0], command);
  const TqCdChannel& channel = connection_.handle()->channel;
  // Three limits meet here: the peer gets all 600 bytes, the channel keeps the first 512 but
  // records the full length, and the history shows 128 bytes beside the true count.
  EXPECT_EQ(channel.commandLength, 600);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(channel.command), 512), command.substr(0, 512));
  const std::vector<std::string> history = HistoryLines(*connection_.handle());
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].substr(12), "<(0600bytes)" + command.substr(0, 128));
}

TEST_F(CommandTest, CapacityZeroFailsWithTransportParameterStatus) {
  StartPeer(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}));
  EXPECT_EQ(Exchange("AB", nullptr, 0), TQIO_STS_PARAM_ERR);
  // The length is set to zero on failure, so a caller who ignores the status does not read stale
  // bytes.
  EXPECT_EQ(lastLength_, 0);
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), StatusLine("TqCd_CmdAckRes", TQIO_STS_PARAM_ERR, "TQIO_STS_PARAM_ERR"));
}

// Caller mistakes never read or write outside the caller's memory: they end
// as the transport's parameter status.
TEST_F(CommandTest, BadArgumentsGiveTransportParameterStatus) {
  // Acknowledges only: a response would be left queued for the next command.
  StartPeer(ScriptedPeer::Script({{AckPacket()}, {AckPacket()}, {AckPacket()}}));
  char response[16];
  std::int32_t length = sizeof response;
  // A bad command is refused before anything is sent, which is why the peer has still counted
  // nothing after these two calls.
  EXPECT_EQ(TqCd_CmdAckRes(connection_, nullptr, 2, response, &length), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(TqCd_CmdAckRes(connection_, "AB", -1, response, &length), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(peer_->CommandCount(), 0u);

  // Mistakes about the response buffer only surface once the command is out and acknowledged, so
  // each of the next three calls uses up one scripted turn.
  length = -5;
  EXPECT_EQ(TqCd_CmdAckRes(connection_, "AB", 2, response, &length), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(TqCd_CmdAckRes(connection_, "AB", 2, response, nullptr), TQIO_STS_PARAM_ERR);
  // The call with the negative length left zero here; the size is restored so that the null buffer
  // is the only mistake in the next call.
  length = sizeof response;
  EXPECT_EQ(TqCd_CmdAckRes(connection_, "AB", 2, nullptr, &length), TQIO_STS_PARAM_ERR);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(peer_->CommandCount(), 3u);
}

TEST_F(CommandTest, InvalidHandleIsReportedWithoutHistory) {
  // An empty script is enough, as no command may reach the peer; it only has to be there for the
  // open.
  StartPeer(ScriptedPeer::Script({}));
  // Not the open connection: one that never opened.
  TqDvConnection none;
  std::int32_t length = 16;
  char buffer[16];
  EXPECT_EQ(TqCd_CmdAckRes(none, "AB", 2, buffer, &length), TQDV_STS_HANDLE_ERR);
  // The open one, once closed.
  ASSERT_EQ(TqDv_Close(connection_), TQDV_STS_SUCCESS);
  EXPECT_EQ(TqCd_CmdAckRes(connection_, "AB", 2, buffer, &length), TQDV_STS_HANDLE_ERR);
  EXPECT_EQ(peer_->CommandCount(), 0u);
  const std::string line = StatusLine("TqCd_CmdAckRes", TQDV_STS_HANDLE_ERR, "TQDV_STS_HANDLE_ERR");
  // The match is exact: one status line for each refused call and no history lines before them, as
  // there is no open handle to take a history from.
  EXPECT_THAT(LogLines(), ElementsAre(line, line));
}

TEST_F(CommandTest, ChannelStaysUsableAfterFailure) {
  // The first turn refuses and sends no response, so nothing is left over that the second exchange
  // could mistake for its own answer.
  StartPeer(ScriptedPeer::Script({{NakPacket('2')}, {AckPacket(), ResponsePacket("AB")}}));
  EXPECT_EQ(Exchange("AB"), TQDV_STS_RECVED_NAK_PRM);
  EXPECT_EQ(Exchange("AB"), TQDV_STS_SUCCESS);
  EXPECT_EQ(peer_->CommandCount(), 2u);
}

TEST_F(CommandTest, MissingResponseIsTransportTimeout) {
  FaultyDevices devices;
  platform::fake::VirtualClock clock;
  StartPeer(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}));
  // Set after the open, so the one read allowed is the acknowledge of the exchange below; the read
  // for the response then times out.
  devices.readsBeforeTimeout = 1; // the acknowledge arrives, the response never

  EXPECT_EQ(Exchange("AB"), TQIO_STS_WAIT_TIMEOUT);
  EXPECT_EQ(lastLength_, 0);
  // The order is fixed: the transport's own line, the history from the sent command to the receive
  // error, and the status line last. The empty receive is recorded with a count of zero.
  EXPECT_THAT(
      LogLines(),
      ElementsAre("[#STAMP]TqCommIo_RecvData               :Status=0x2021000f:GetLastError=0x00000000",
                  "[0000000000]<(0002bytes)AB", "[0000000000]>(0002bytes)[ACK]0", "[0000000000]>(0000bytes)",
                  "[0000000000];(         )Recv Error",
                  StatusLine("TqCd_CmdAckRes", TQIO_STS_WAIT_TIMEOUT, "TQIO_STS_WAIT_TIMEOUT")));
}

// A refused write marks the transport faulted: the failure is reported once;
// from then on every exchange gives TQIO_STS_NONE_DEVICE, which writes no
// line and leaves the history in place.
TEST_F(CommandTest, NoneDeviceIsSilentAndKeepsHistory) {
  // In place before StartPeer opens the connection, so that the device file opened is one whose
  // writes can be made to fail later.
  FaultyDevices devices;
  StartPeer(ScriptedPeer::Script({{AckPacket(), ResponsePacket("AB")}}));
  ASSERT_EQ(Exchange("AB"), TQDV_STS_SUCCESS);

  devices.failWrites = true;
  EXPECT_EQ(Exchange("CD"), TQIO_STS_EXECUTE_ERR);
  const std::vector<std::string> reported = LogLines();
  ASSERT_FALSE(reported.empty());
  EXPECT_THAT(reported.back(), ::testing::HasSubstr("TqCd_CmdAckRes                  :Status=0x20210001"));
  // Reporting the failure emptied the history, including the three lines left by the successful
  // exchange.
  EXPECT_THAT(HistoryLines(*connection_.handle()), IsEmpty());

  // Writes would work again from here, so the statuses below come from the fault the transport
  // remembers and not from the device.
  devices.failWrites = false;
  EXPECT_EQ(Exchange("EF"), TQIO_STS_NONE_DEVICE);
  EXPECT_EQ(Exchange("GH"), TQIO_STS_NONE_DEVICE);

  EXPECT_EQ(LogLines(), reported);
  const std::vector<std::string> history = HistoryLines(*connection_.handle());
  // Two lines for each silent attempt, the command and its send error. They pile up because only a
  // reported failure empties the history.
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0].substr(12), "<(0002bytes)EF");
  EXPECT_EQ(history[1].substr(12), ";(         )Send Error");
  EXPECT_EQ(history[2].substr(12), "<(0002bytes)GH");
  EXPECT_EQ(history[3].substr(12), ";(         )Send Error");
  // Only "AB" got through; the refused write and the two later attempts never reached the peer.
  EXPECT_EQ(peer_->CommandCount(), 1u);
}

} // namespace
} // namespace tq::test
