#include "device/info.h"
#include "device/handle.h"
#include "device/query.h"
#include "device/report.h"
#include "device/tqdv.h"
#include "platform/last_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

constexpr int kDataStart = 5; // after the echo, the result characters and one byte

bool EndsQuery(TqStatus status) {
  return status != 0 && !IsDeviceError(status);
}

// The response of the handle's last inquiry, bounded by the bytes received.
struct Answer {
  const unsigned char* bytes;
  int length;

  // Copies count bytes from offset into field, leaving its last byte (the
  // terminating zero) alone unless whole.
  void Take(std::span<char> field, int offset, int count, bool whole) const noexcept {
    const int available = std::max(0, std::min(count, length - offset));
    const int room = static_cast<int>(field.size()) - (whole ? 0 : 1);
    const int n = std::min(available, room);
    if (n > 0) {
      std::memcpy(field.data(), bytes + offset, static_cast<std::size_t>(n));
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

// How an inquiry's data reaches the record.
enum class Fill {
  Text,  // zero-terminated fields: a longer text is cut to leave the terminator
  Whole, // every byte of the field, no terminator needed (the model name: a
         // longer one is cut rather than refused, so the record still carries
         // the rest of the information)
  Digit, // one decimal digit into nDi
};

struct FieldCopy {
  std::span<char> (*field)(TQ_DV_INFO&) = nullptr;
  int offset = 0;
  int count = 0;
};

struct Inquiry {
  const char* command;
  int minimumLength; // shorter responses end the query
  Fill fill;
  FieldCopy first;
  FieldCopy second; // the firmware sum after its version
};

// The inquiries in the order the scanner is asked; the first failure ends the query.
constexpr Inquiry kInquiries[] = {
    {"ID", 41, Fill::Text, {[](TQ_DV_INFO& i) { return std::span<char>(i.szId); }, kDataStart, 36}, {}},
    {"MN",
     6,
     Fill::Whole,
     {[](TQ_DV_INFO& i) { return std::span<char>(i.szModelName); }, kDataStart, 16},
     {}},
    {"SN", 14, Fill::Text, {[](TQ_DV_INFO& i) { return std::span<char>(i.szSerialNo); }, kDataStart, 9}, {}},
    {"FV0",
     14,
     Fill::Text,
     {[](TQ_DV_INFO& i) { return std::span<char>(i.szFw1Version); }, kDataStart, 4},
     {[](TQ_DV_INFO& i) { return std::span<char>(i.szFw1Sum); }, 10, 4}},
    {"HV", 8, Fill::Text, {[](TQ_DV_INFO& i) { return std::span<char>(i.szHwVersion); }, kDataStart, 3}, {}},
    {"DI", 6, Fill::Digit, {}, {}},
    {"FV1",
     14,
     Fill::Text,
     {[](TQ_DV_INFO& i) { return std::span<char>(i.szFw2Version); }, kDataStart, 4},
     {[](TQ_DV_INFO& i) { return std::span<char>(i.szFw2Sum); }, 10, 4}},
};

// Copies one inquiry's answer into the record; false for a digit that is none.
bool FillRecord(const Inquiry& inquiry, const Answer& answer, TQ_DV_INFO& info) noexcept {
  if (inquiry.fill == Fill::Digit) {
    return ReadDigit(answer, &info.nDi);
  }
  for (const FieldCopy& copy : {inquiry.first, inquiry.second}) {
    if (copy.field != nullptr) {
      answer.Take(copy.field(info), copy.offset, copy.count, inquiry.fill == Fill::Whole);
    }
  }
  return true;
}

void SetHistoryVersion(TqDvHandle& handle) noexcept {
  const TQ_DV_INFO& info = handle.info;
  char version[CommHistory::kVersionTextSize];
  std::snprintf(version, sizeof version, "Ver(%s, S/N:%s, F/V:%s, F/S:%s, H/V:%s, FP/V:%s)",
                info.szLibVersion, info.szSerialNo, info.szFw1Version, info.szFw1Sum, info.szHwVersion,
                info.szFw2Version);
  handle.channel.history.SetVersionText(version);
}

TqStatus RunInfoQuery(TqDvHandle& handle) noexcept {
  TqDv_StampInfo(handle.info);
  const std::int32_t timeout = handle.channel.queryResponseTimeoutMs;
  TqStatus status = 0;
  for (const Inquiry& inquiry : kInquiries) {
    status = CheckInquiry(handle, TqCd_Query(&handle, timeout, "%s", inquiry.command), inquiry.minimumLength);
    if (EndsQuery(status)) {
      return status;
    }
    if (!FillRecord(inquiry, LastAnswer(handle), handle.info)) {
      return TQDV_STS_RESPONSE_FORMAT_ERR;
    }
  }
  handle.infoValid = true;
  SetHistoryVersion(handle);
  return status;
}

} // namespace

TqStatus TqDv_GetInfo(TqDvConnection& connection, TQ_DV_INFO* info) {
  static constexpr const char* kName = "TqDv_GetInfo";
  const TQDV_HANDLE handle = connection.handle();
  if (handle == nullptr) {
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

std::string PrintableField(const char* field, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
    const char c = field[i];
    text += c >= 0x20 && c <= 0x7E ? c : '?';
  }
  return text;
}
