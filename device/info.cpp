#include "device/info.h"
#include "device/handle.h"
#include "device/query.h"
#include "device/report.h"
#include "device/tqdv.h"
#include "platform/last_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDataStart = 5; // after the echo, the result characters and one byte

bool EndsQuery(TqStatus status) {
  return status != 0 && !IsDeviceError(status);
}

// The response of the handle's last inquiry, bounded by the bytes received.
struct Answer {
  const unsigned char* bytes;
  int length;

  // Copies count bytes from offset into field (which keeps its terminating zero).
  template <std::size_t N> void Take(char (&field)[N], int offset, int count) const noexcept {
    static_assert(N > 0);
    const int available = std::max(0, std::min(count, length - offset));
    const int n = std::min<int>(available, static_cast<int>(N) - 1);
    if (n > 0) {
      std::memcpy(field, bytes + offset, static_cast<std::size_t>(n));
    }
  }
};

// After one inquiry: its status becomes the last inquiry status and the last
// status; a response shorter than its minimum ends the query. A device error
// answer still carries data and does not end it.
TqStatus CheckInquiry(TqDvHandle& handle, TqStatus status, int minimumLength) noexcept {
  handle.lastInquiryStatus = status;
  handle.lastStatus = status;
  if (EndsQuery(status)) {
    return status;
  }
  if (handle.channel.responseLength < minimumLength) {
    return TQDV_STS_SHORT_RESPONSE_ERR;
  }
  return status;
}

Answer LastAnswer(const TqDvHandle& handle) noexcept {
  return {handle.channel.response, handle.channel.responseLength};
}

// "DI": one decimal digit at byte 5, read as "%01d" reads it (leading white
// space skipped, the text ending at the first zero byte or the received end).
bool ReadDigit(const Answer& answer, std::int32_t* value) noexcept {
  char text[TqCdChannel::kResponseSize + 1] = {};
  const int n = std::max(0, answer.length - kDataStart);
  std::memcpy(text, answer.bytes + kDataStart, static_cast<std::size_t>(n));
  int digit = 0;
  if (std::sscanf(text, "%01d", &digit) != 1) {
    return false;
  }
  *value = digit;
  return true;
}

TqStatus RunInfoQuery(TqDvHandle& handle) noexcept {
  TQ_DV_INFO& info = handle.info;
  TqDv_StampInfo(info);
  const std::int32_t timeout = handle.channel.queryResponseTimeoutMs;

  TqStatus status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "ID"), 41);
  if (EndsQuery(status)) {
    return status;
  }
  LastAnswer(handle).Take(info.szId, kDataStart, 36);

  status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "MN"), 6);
  if (EndsQuery(status)) {
    return status;
  }
  // The field holds 16 bytes and no terminator is needed: a longer model name
  // is cut to its first 16 bytes rather than refused, so the record still
  // carries the rest of the information.
  {
    const Answer answer = LastAnswer(handle);
    const int n = std::min<int>(answer.length - kDataStart, sizeof info.szModelName);
    std::memcpy(info.szModelName, answer.bytes + kDataStart, static_cast<std::size_t>(n));
  }

  status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "SN"), 14);
  if (EndsQuery(status)) {
    return status;
  }
  LastAnswer(handle).Take(info.szSerialNo, kDataStart, 9);

  status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "FV%01d", 0), 14);
  if (EndsQuery(status)) {
    return status;
  }
  LastAnswer(handle).Take(info.szFw1Version, kDataStart, 4);
  LastAnswer(handle).Take(info.szFw1Sum, 10, 4);

  status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "HV"), 8);
  if (EndsQuery(status)) {
    return status;
  }
  LastAnswer(handle).Take(info.szHwVersion, kDataStart, 3);

  status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "DI"), 6);
  if (EndsQuery(status)) {
    return status;
  }
  if (!ReadDigit(LastAnswer(handle), &info.nDi)) {
    return TQDV_STS_RESPONSE_FORMAT_ERR;
  }

  status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "FV%01d", 1), 14);
  if (EndsQuery(status)) {
    return status;
  }
  LastAnswer(handle).Take(info.szFw2Version, kDataStart, 4);
  LastAnswer(handle).Take(info.szFw2Sum, 10, 4);

  handle.infoValid = true;
  char version[CommHistory::kVersionTextSize];
  std::snprintf(version, sizeof version, "Ver(%s, S/N:%s, F/V:%s, F/S:%s, H/V:%s, FP/V:%s)",
                info.szLibVersion, info.szSerialNo, info.szFw1Version, info.szFw1Sum, info.szHwVersion,
                info.szFw2Version);
  handle.channel.history.SetVersionText(version);
  return status;
}

} // namespace

TqStatus TqDv_GetInfo(TQDV_HANDLE handle, TQ_DV_INFO* info) {
  static constexpr const char* kName = "TqDv_GetInfo";
  if (!TqDv_IsOpenHandle(handle)) {
    return TqDv_ReportAlways(TQDV_STS_HANDLE_ERR, kName);
  }
  platform::SetLastError(0);
  handle->lastStatus = 0;

  if (!handle->infoValid) {
    handle->lastStatus = RunInfoQuery(*handle);
    if (EndsQuery(handle->lastStatus)) {
      return TqDv_ReportStatus(handle->lastStatus, kName, &handle->channel.history);
    }
  }
  if (info != nullptr) {
    *info = handle->info;
  }
  return TqDv_ReportStatus(handle->lastStatus, kName, &handle->channel.history);
}
