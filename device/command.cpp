/*
 * Runs a whole command exchange on a handle's channel in two forms. TqCd_CmdAckRes works on the
 * caller's buffers and reports a failure together with the channel's history. TqCd_Query formats
 * its command into the channel, receives into the channel's own response buffer and hands the bare
 * status back. In both, the response is awaited only after a good acknowledge.
 */
#include "device/channel.h"
#include "device/handle.h"
#include "device/query.h"
#include "device/report.h"
#include "device/tqdv.h"
#include "platform/last_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

TqStatus TqCd_CmdAckRes(TqDvConnection& connection, const void* command, std::int32_t commandLength,
                        void* response, std::int32_t* responseLength) {
  static constexpr const char* kName = "TqCd_CmdAckRes";
  const TQDV_HANDLE handle = connection.handle();
  if (handle == nullptr) {
    return TqDv_ReportAlways(TQDV_STS_HANDLE_ERR, kName);
  }
  platform::SetLastError(0);

  TqCdChannel& channel = handle->channel;
  TqStatus status = TqCd_SendCommandTakeAck(channel, command, commandLength);
  if (status == 0) {
    status = TqCd_TakeResponse(channel, response, responseLength, kCmdAckResResponseTimeoutMs);
  }
  if (status == 0) {
    return TQDV_STS_SUCCESS;
  }
  return TqDv_ReportStatus(status, kName, &channel.history);
}

TqStatus TqCd_Query(TQDV_HANDLE handle, std::int32_t responseTimeoutMs, const char* format, ...) noexcept {
  TqCdChannel& channel = handle->channel;
  std::va_list args;
  va_start(args, format);
  // vsnprintf returns the untruncated length: a 600-character text gives 600 though 511 are kept.
  // The clamp makes that 511, and an error's negative result 0.
  const int formatted =
      std::vsnprintf(reinterpret_cast<char*>(channel.command), sizeof channel.command, format, args);
  va_end(args);
  // A text cut to the copy's capacity is sent as far as it was kept.
  channel.commandLength = std::clamp(formatted, 0, TqCdChannel::kCommandSize - 1);

  TqStatus status = TqCd_SendStoredCommandTakeAck(channel);
  if (status == 0) {
    // Reset for each query, because the previous one left its received count here.
    channel.responseLength = TqCdChannel::kResponseSize;
    status = TqCd_TakeResponse(channel, channel.response, &channel.responseLength,
                               static_cast<std::uint32_t>(responseTimeoutMs));
  }
  return status;
}
