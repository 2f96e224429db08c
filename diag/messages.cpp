#include "diag/messages.h"

#include "framework/message_box.h"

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

unsigned IconOf(MessageCategory category) {
  switch (category) {
  case MessageCategory::Information:
    return MB_ICONINFORMATION;
  case MessageCategory::Warning:
    return MB_ICONWARNING;
  case MessageCategory::Error:
    return MB_ICONERROR;
  case MessageCategory::Plain:
    break;
  }
  return 0;
}

// The UTF-8 texts are longer than their Shift-JIS form (at most 255 bytes).
constexpr std::size_t kTextBufferSize = 512;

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
  const MessageTextRow& text = FindMessageText(FindStatusRow(status).message);
  if (text.message == 0) {
    return {};
  }
  char buffer[kTextBufferSize];
  // The code as the caller passed it, not the key.
  std::snprintf(buffer, sizeof buffer, text.format, static_cast<unsigned>(status));
  return buffer;
}

MessageCategory ShowStatusMessage(TqStatus status, CWnd* owner) {
  const StatusMessageRow& row = FindStatusRow(status);
  const std::string text = FormatStatusMessage(status);
  if (!text.empty()) {
    MessageBoxA(owner, text.c_str(), kToolCaption, MB_OK | IconOf(row.category) | MB_TASKMODAL | MB_TOPMOST);
  }
  return row.category;
}
