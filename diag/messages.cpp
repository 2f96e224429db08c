#include "diag/messages.h"

#include <cstdio>

namespace {

// Scanner answers are looked up by their first status character alone.
TqStatus Key(TqStatus status) {
  return IsDeviceError(status) ? (status & 0xFFFFFF00u) : status;
}

const StatusMessageRow& FindStatusRow(TqStatus status) {
  const TqStatus key = Key(status);
  for (const StatusMessageRow& row : StatusMessageTable) {
    if (row.status == key) {
      return row;
    }
  }
  return kDefaultStatusMessage;
}

const MessageTextRow& FindMessageText(std::uint32_t message) {
  for (const MessageTextRow& row : MessageTextTable) {
    if (row.message == message) {
      return row;
    }
  }
  return kDefaultMessageText;
}

// The UTF-8 texts are longer than their Shift-JIS form (at most 255 bytes).
constexpr std::size_t kTextBufferSize = 512;

// The row's text with the code as the caller passed it, not the key; empty
// when the row has no box.
std::string FormatRowMessage(const StatusMessageRow& row, TqStatus status) {
  const MessageTextRow& text = FindMessageText(row.message);
  if (text.message == 0) {
    return {};
  }
  char buffer[kTextBufferSize];
  std::snprintf(buffer, sizeof buffer, text.format, static_cast<unsigned>(status));
  return buffer;
}

} // namespace

TqStatus FilterResponseStatus(TqStatus status) {
  if (IsDeviceError(status) && ((status >> 8) & 0xFFu) != 0x4Au) {
    return 0;
  }
  return status;
}

MessageCategory GetStatusCategory(TqStatus status) {
  return FindStatusRow(status).category;
}

std::string FormatStatusMessage(TqStatus status) {
  return FormatRowMessage(FindStatusRow(status), status);
}

StatusMessage DescribeStatus(TqStatus status) {
  // Called for every command of a download: the row is looked up once.
  const StatusMessageRow& row = FindStatusRow(status);
  return {FormatRowMessage(row, status), texts::kToolCaption, row.category};
}
