#pragma once

#include "diag/messages.h"

class CWnd;

// Shows `message` as a box owned by `owner` (OK button, the category's icon,
// task-modal and topmost) if it has one.
void ShowStatusBox(const StatusMessage& message, CWnd* owner);

// Shows the status's message box unless it has none; returns its category.
MessageCategory ShowStatusMessage(TqStatus status, CWnd* owner);
