#pragma once

#include "resources/run_account.h"

class CDialog;

// The main dialog's status line: set to the text, and told to the front end
// with what it means, so that one with words of its own chooses them by what
// happened.
void ShowStatusLine(CDialog& dialog, tq::StatusMeaning meaning, const char* text);
