/*
 * Shows a status's message as a modal box, with the icon chosen by its category; a status without
 * a box shows nothing but still returns its category.
 */
#include "app/status_box.h"

#include "framework/message_box.h"

namespace {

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
  // Adds no flag to the box's style, so a plain message appears without an icon.
  return 0;
}

} // namespace

void ShowStatusBox(const StatusMessage& message, CWnd* owner) {
  if (message.HasBox()) {
    MessageBoxA(owner, message.text.c_str(), message.caption,
                MB_OK | IconOf(message.category) | MB_TASKMODAL | MB_TOPMOST);
  }
}

MessageCategory ShowStatusMessage(TqStatus status, CWnd* owner) {
  const StatusMessage message = DescribeStatus(status);
  ShowStatusBox(message, owner);
  return message.category;
}
