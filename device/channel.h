#pragma once

#include "device/history.h"
#include "diag/status.h"
#include "transport/tqcommio.h"

#include <cstdint>

// The command channel of a device handle: the open transport, the buffers of
// the last exchange and the communication history. A command, its
// acknowledge and its response are one transport transfer each; the channel
// adds no framing.
struct TqCdChannel {
  static constexpr int kCommandSize = 512;
  static constexpr int kAckSize = 512;
  static constexpr int kResponseSize = 1024;

  TQIO_HANDLE hTransport = nullptr;
  TqStatus lastTransportStatus = 0;
  std::int32_t sendTimeoutMs = 500;
  std::int32_t ackTimeoutMs = 500;
  std::int32_t queryResponseTimeoutMs = 1000;
  unsigned char command[kCommandSize] = {};
  std::int32_t commandLength = 0;
  unsigned char ack[kAckSize] = {};
  std::int32_t ackLength = 0;
  unsigned char response[kResponseSize] = {};
  std::int32_t responseLength = 0;
  CommHistory history;
};

// The time allowed for the response of a caller's command (downloads included).
inline constexpr std::uint32_t kCmdAckResResponseTimeoutMs = 17000;

// Sends the caller's command and takes the acknowledge: the first 512 bytes
// are stored in the channel's copy, the whole command is sent.
TqStatus TqCd_SendCommandTakeAck(TqCdChannel& channel, const void* command, std::int32_t length) noexcept;
// The same for the command already formatted into the channel's copy.
TqStatus TqCd_SendStoredCommandTakeAck(TqCdChannel& channel) noexcept;

// Takes the response into buffer: *length is the capacity on entry and the
// number of bytes received on return. Checks the length, the command echo and
// the result characters.
TqStatus TqCd_TakeResponse(TqCdChannel& channel, void* buffer, std::int32_t* length,
                           std::uint32_t timeoutMs) noexcept;
