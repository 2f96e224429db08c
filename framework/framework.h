#pragma once

// Everything a dialog program needs from the framework.
#include "framework/backend.h"
#include "framework/cdialog.h"
#include "framework/cwinapp.h"
#include "framework/cwnd.h"
#include "framework/dialog_template.h"
#include "framework/icon.h"
#include "framework/message_box.h"
#include "framework/win_types.h"
