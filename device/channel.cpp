#include "device/channel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kAck = 0x06;

// The transport gives these before it reads anything; the length it leaves
// behind is still the capacity, not a count of bytes received.
bool FailedBeforeReading(TqStatus status) {
  return status == TQIO_STS_HANDLE_ERR || status == TQIO_STS_PARAM_ERR || status == TQIO_STS_NONE_DEVICE ||
         status == TQIO_STS_CREATE_EVENT_ERR;
}

// One receive with its bookkeeping: the transport's line for a failed receive
// (a time-out is a failure here), the last transport status, the
// received frame and, on failure, the note. Returns the receive status; the
// number of bytes received (never more than the capacity) goes to *received.
TqStatus ReceiveFrame(TqCdChannel& channel, void* buffer, std::uint32_t capacity, std::uint32_t timeoutMs,
                      std::uint32_t* received) noexcept {
  std::uint32_t count = capacity;
  const TqStatus status = TqCommIo_RecvData(channel.hTransport, buffer, &count, timeoutMs);
  TqCommIo_LogRecvStatus(status);
  if (buffer == nullptr || (status != 0 && FailedBeforeReading(status))) {
    count = 0;
  }
  count = std::min(count, capacity);
  channel.lastTransportStatus = status;
  channel.history.Record(CommHistory::kReceived, static_cast<std::int32_t>(count), buffer);
  if (status != 0) {
    channel.history.RecordNote("Recv Error");
  }
  *received = count;
  return status;
}

TqStatus NakStatus(unsigned char kind) {
  switch (kind) {
  case '1':
    return TQDV_STS_RECVED_NAK_CMD;
  case '2':
    return TQDV_STS_RECVED_NAK_PRM;
  case '3':
    return TQDV_STS_RECVED_NAK_NON;
  default:
    return TQDV_STS_RECVED_NAK_UNKNOWN;
  }
}

// Steps shared by both kinds of command: the sent frame, the send, the
// acknowledge and its checks. The command's first bytes are in the copy.
TqStatus SendAndTakeAck(TqCdChannel& channel, const void* source, std::int32_t length) noexcept {
  // The history keeps at most 128 bytes, all of which lie in the copy.
  channel.history.Record(CommHistory::kSent, channel.commandLength, channel.command);

  // A negative length sends nothing (the transport refuses a length of 0).
  std::uint32_t sendLength = length > 0 ? static_cast<std::uint32_t>(length) : 0;
  const TqStatus sent = TqCommIo_SendData(channel.hTransport, source, &sendLength,
                                          static_cast<std::uint32_t>(channel.sendTimeoutMs));
  channel.lastTransportStatus = sent;
  if (sent != 0) {
    channel.history.RecordNote("Send Error");
    return sent;
  }

  std::uint32_t received = 0;
  const TqStatus status = ReceiveFrame(channel, channel.ack, sizeof channel.ack,
                                       static_cast<std::uint32_t>(channel.ackTimeoutMs), &received);
  channel.ackLength = static_cast<std::int32_t>(received);
  if (status != 0) {
    return status;
  }
  if (received < 2) {
    return TQDV_STS_SHORT_RESPONSE_ERR;
  }
  if (channel.ack[0] == kAck) {
    return TQDV_STS_SUCCESS;
  }
  return NakStatus(channel.ack[1]);
}

} // namespace

TqStatus TqCd_SendCommandTakeAck(TqCdChannel& channel, const void* command, std::int32_t length) noexcept {
  // Keep the command's first bytes for the echo check; the whole of it is sent
  // from the caller's memory.
  channel.commandLength = length;
  std::memset(channel.command, 0, sizeof channel.command);
  if (command != nullptr && length > 0) {
    std::memcpy(channel.command, command, std::min<std::size_t>(length, sizeof channel.command));
  }
  return SendAndTakeAck(channel, command, length);
}

TqStatus TqCd_SendStoredCommandTakeAck(TqCdChannel& channel) noexcept {
  return SendAndTakeAck(channel, channel.command, channel.commandLength);
}

TqStatus TqCd_TakeResponse(TqCdChannel& channel, void* buffer, std::int32_t* length,
                           std::uint32_t timeoutMs) noexcept {
  // A missing or negative capacity counts as 0, which the transport refuses.
  const std::uint32_t capacity = (length != nullptr && *length > 0) ? static_cast<std::uint32_t>(*length) : 0;
  std::uint32_t received = 0;
  const TqStatus status = ReceiveFrame(channel, buffer, capacity, timeoutMs, &received);
  if (length != nullptr) {
    *length = static_cast<std::int32_t>(received);
  }
  if (status != 0) {
    return status;
  }
  if (received < 5) {
    return TQDV_STS_SHORT_RESPONSE_ERR;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (bytes[0] != channel.command[0] || bytes[1] != channel.command[1]) {
    return TQDV_STS_DIFF_RES_CMD;
  }
  if (bytes[2] == '0' && bytes[3] == '0') {
    return TQDV_STS_SUCCESS;
  }
  return DeviceErrorStatus(bytes[2], bytes[3]);
}
