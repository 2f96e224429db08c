/*
 * Moves bytes to and from an open scanner, one timed transfer per call. A call that passes its
 * checks creates an event, runs the read or write, reports it to the recording and turns the
 * result into a status. *length goes in as the bytes asked for and comes back as the bytes moved.
 * Sends pass their status to the log rule themselves, while a receive leaves time-outs and failed
 * transfers to its caller.
 */
#include "platform/device_file.h"
#include "platform/last_error.h"
#include "transport/handle_table.h"
#include "transport/log_line.h"
#include "transport/recording_hooks.h"
#include "transport/tqcommio.h"

#include <cstring>

namespace {

constexpr char kSendName[] = "TqCommIo_SendData";
constexpr char kRecvName[] = "TqCommIo_RecvData";

// A missing file (the files of a record whose close failed) fails like
// INVALID_HANDLE_VALUE would.
platform::TransferResult NoFile(platform::DWORD* count) {
  *count = 0;
  platform::SetLastError(platform::ERROR_INVALID_HANDLE);
  return platform::TransferResult::kFailed;
}

// The status of one timed transfer. A failure faults the handle; a time-out
// leaves it healthy.
TqStatus Outcome(TqCommIoRecord& record, platform::TransferResult result, platform::DWORD count,
                 std::uint32_t* length) {
  *length = count;
  switch (result) {
  case platform::TransferResult::kCompleted:
    return TQDV_STS_SUCCESS;
  case platform::TransferResult::kTimedOut:
    return TQIO_STS_WAIT_TIMEOUT;
  case platform::TransferResult::kFailed:
    break;
  }
  // While this is set, sends and receives on the record stop at their fault check with
  // TQIO_STS_NONE_DEVICE, before any transfer.
  record.fault = 1;
  return TQIO_STS_EXECUTE_ERR;
}

TqStatus Send(TqCommIoRecord& record, const void* buffer, std::uint32_t* length, std::uint32_t timeoutMs) {
  // The early returns here leave *length as it came; Outcome is what writes it.
  if (*length == 0) {
    return TQIO_STS_PARAM_ERR;
  }
  if (record.fault != 0) {
    return TQIO_STS_NONE_DEVICE;
  }
  platform::TransferEvent event = platform::CreateTransferEvent();
  if (!event) {
    return TQIO_STS_CREATE_EVENT_ERR;
  }
  platform::DWORD count = 0;
  platform::DeviceFile* file = record.writeHandle.get();
  const std::uint64_t began = tqcommio::TransferBegins();
  const auto result = file ? file->Write(buffer, *length, &count, timeoutMs, event) : NoFile(&count);
  // Comes before Outcome, which overwrites *length: with 64 bytes asked and 10 moved, the
  // recording needs both numbers. The last error is read only for a failure, since after a success
  // or a time-out it may be left from an earlier call.
  tqcommio::RecordTransfer(record, false, buffer, *length, count, result,
                           result == platform::TransferResult::kFailed ? platform::GetLastError() : 0, began);
  return Outcome(record, result, count, length);
}

} // namespace

TqStatus TqCommIo_SendData(TQIO_HANDLE handle, const void* buffer, std::uint32_t* length,
                           std::uint32_t timeoutMs) {
  // Checked first, because the handle is dereferenced below.
  if (!tqcommio::IsOpenHandle(handle)) {
    tqcommio::LogStatus(kSendName, TQIO_STS_HANDLE_ERR);
    return TQIO_STS_HANDLE_ERR;
  }
  if (buffer == nullptr || length == nullptr) {
    tqcommio::LogStatus(kSendName, TQIO_STS_PARAM_ERR);
    return TQIO_STS_PARAM_ERR;
  }
  const TqStatus status = Send(*handle, buffer, length, timeoutMs);
  tqcommio::ApplyErrorLineRule(kSendName, status);
  return status;
}

TqStatus TqCommIo_RecvData(TQIO_HANDLE handle, void* buffer, std::uint32_t* length, std::uint32_t timeoutMs) {
  if (!tqcommio::IsOpenHandle(handle)) {
    tqcommio::LogStatus(kRecvName, TQIO_STS_HANDLE_ERR);
    return TQIO_STS_HANDLE_ERR;
  }
  if (buffer == nullptr || length == nullptr) {
    tqcommio::LogStatus(kRecvName, TQIO_STS_PARAM_ERR);
    return TQIO_STS_PARAM_ERR;
  }
  if (*length == 0) {
    tqcommio::ApplyErrorLineRule(kRecvName, TQIO_STS_PARAM_ERR);
    return TQIO_STS_PARAM_ERR;
  }
  // Returned without a log line; the caller can ask for one with TqCommIo_LogRecvStatus.
  if (handle->fault != 0) {
    return TQIO_STS_NONE_DEVICE;
  }
  // Bytes the read does not fill stay zero instead of keeping an earlier response. The buffer must
  // have room for all *length bytes asked.
  std::memset(buffer, 0, *length);
  platform::TransferEvent event = platform::CreateTransferEvent();
  if (!event) {
    *length = 0;
    tqcommio::ApplyErrorLineRule(kRecvName, TQIO_STS_CREATE_EVENT_ERR);
    return TQIO_STS_CREATE_EVENT_ERR;
  }
  platform::DWORD count = 0;
  platform::DeviceFile* file = handle->readHandle.get();
  const std::uint64_t began = tqcommio::TransferBegins();
  const auto result = file ? file->Read(buffer, *length, &count, timeoutMs, event) : NoFile(&count);
  tqcommio::RecordTransfer(*handle, true, buffer, *length, count, result,
                           result == platform::TransferResult::kFailed ? platform::GetLastError() : 0, began);
  // Time-outs and failures are logged by the caller (TqCommIo_LogRecvStatus).
  return Outcome(*handle, result, count, length);
}

void TqCommIo_LogRecvStatus(TqStatus status) {
  tqcommio::ApplyErrorLineRule(kRecvName, status);
}
