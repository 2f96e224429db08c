#pragma once

#include "diag/status.h"
#include "resources/texts.h"

#include <array>
#include <cstdint>
#include <string>

// What a status means to its caller, and the icon of its box. Callers treat
// Warning and Error as failure.
enum class MessageCategory : std::int32_t {
  Plain = 0,
  Information = 1,
  Warning = 2,
  Error = 3,
};

constexpr bool IsFailure(MessageCategory category) {
  return category == MessageCategory::Warning || category == MessageCategory::Error;
}

struct StatusMessageRow {
  TqStatus status;
  std::uint32_t message;
  MessageCategory category;
};

struct MessageTextRow {
  std::uint32_t message;
  const char* format; // UTF-8, CR LF between lines; at most one "%08x", the status
};

inline constexpr std::uint32_t kDefaultMessage = 16;
// Taken when no row of StatusMessageTable holds the key.
inline constexpr StatusMessageRow kDefaultStatusMessage{0, kDefaultMessage, MessageCategory::Error};

// Searched in order; the codes are all different. Scanner answers (0x2001xxxx)
// appear with their second status character cleared.
inline constexpr std::array<StatusMessageRow, 65> StatusMessageTable{{
    {0x00000000, 0, MessageCategory::Plain}, // TQDV_STS_SUCCESS
    {0x20210002, 1, MessageCategory::Error}, // TQIO_STS_NONE_DEVICE
    {0x2021000E, 2, MessageCategory::Error}, // TQIO_STS_USED_DEVICE
    {0x20210001, 3, MessageCategory::Error}, // TQIO_STS_EXECUTE_ERR
    {0x20210005, 3, MessageCategory::Error}, // TQIO_STS_MEM_ALLOC_ERR
    {0x20210006, 3, MessageCategory::Error}, // TQIO_STS_CREATE_EVENT_ERR
    {0x20310001, 3, MessageCategory::Error}, // TQDV_STS_EXECUTE_ERR
    {0x20310006, 3, MessageCategory::Error}, // TQDV_STS_CREATE_EVENT_ERR
    {0x20311002, 3, MessageCategory::Error}, // TQDV_STS_MEM_ALLOC_ERR
    {0x20210003, 4, MessageCategory::Error}, // TQIO_STS_HANDLE_ERR
    {0x20210004, 4, MessageCategory::Error}, // TQIO_STS_PARAM_ERR
    {0x2031000F, 4, MessageCategory::Error}, // TQDV_STS_WAIT_TIMEOUT
    {0x20311001, 4, MessageCategory::Error}, // TQDV_STS_HANDLE_ERR
    {0x20311010, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR
    {0x20311011, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_SCANNINGSIDE
    {0x20311012, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_SCAN_CTRL
    {0x20311014, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_FORMLENGTH_MAX
    {0x20311015, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_FORMLENGTH_MIN
    {0x20311016, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_CIS_LIGHT
    {0x20311017, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_CIS_LIGHT_B
    {0x20311018, 4, MessageCategory::Error}, // TQDV_STS_PARAM_ERR_RESOLUTION
    {0x20311021, 4, MessageCategory::Error}, // TQDV_STS_CIS_BASE_DATA_ERR
    {0x20311100, 4, MessageCategory::Error}, // TQDV_STS_NO_DATA
    {0x20311102, 4, MessageCategory::Error}, // TQDV_STS_ROTATION_ERR
    {0x20311201, 4, MessageCategory::Error}, // TQDV_STS_FILE_SAVE_ERR
    {0x20311211, 4, MessageCategory::Error},
    {0x20311231, 4, MessageCategory::Error},
    {0x20311301, 4, MessageCategory::Error}, // TQDV_STS_DV_IMAGE_ERR
    {0x20311311, 4, MessageCategory::Error}, // TQDV_STS_NO_IMAGE
    {0x2021000F, 5, MessageCategory::Error}, // TQIO_STS_WAIT_TIMEOUT
    {0x20311312, 5, MessageCategory::Error}, // TQDV_STS_OVER_LENGTH_IMAGE
    {0x20311313, 5, MessageCategory::Error}, // TQDV_STS_DIFF_IMAGE_WIDTH
    {0x20311314, 5, MessageCategory::Error}, // TQDV_STS_DIFF_IMAGE_HEIGHT
    {0x20312101, 5, MessageCategory::Error}, // TQDV_STS_RECVED_NAK_CMD
    {0x20312102, 5, MessageCategory::Error}, // TQDV_STS_RECVED_NAK_PRM
    {0x20312103, 5, MessageCategory::Error}, // TQDV_STS_RECVED_NAK_NON
    {0x2031210F, 5, MessageCategory::Error}, // TQDV_STS_RECVED_NAK_UNKNOWN
    {0x20312200, 5, MessageCategory::Error}, // TQDV_STS_RECV_ACK_TIMEOUT
    {0x20312201, 5, MessageCategory::Error}, // TQDV_STS_RECV_RES_TIMEOUT
    {0x20312210, 5, MessageCategory::Error}, // TQDV_STS_DIFF_ACK_CMD
    {0x20312211, 5, MessageCategory::Error}, // TQDV_STS_DIFF_RES_CMD
    {0x20312220, 5, MessageCategory::Error}, // TQDV_STS_SHORT_RESPONSE_ERR
    {0x20312222, 5, MessageCategory::Error}, // TQDV_STS_RESPONSE_FORMAT_ERR
    {0x20312223, 5, MessageCategory::Error}, // TQDV_STS_DIFF_PRM
    {0x2031F001, 0, MessageCategory::Warning},
    {0x20014000, 6, MessageCategory::Error},        // scanner status 0x40
    {0x20014300, 6, MessageCategory::Error},        // 'C'
    {0x20014400, 6, MessageCategory::Error},        // 'D'
    {0x20014500, 6, MessageCategory::Error},        // 'E'
    {0x20014600, 6, MessageCategory::Error},        // 'F'
    {0x20014700, 6, MessageCategory::Error},        // 'G'
    {0x20014900, 6, MessageCategory::Error},        // 'I'
    {0x20014A00, 6, MessageCategory::Error},        // 'J'
    {0x20015000, 6, MessageCategory::Error},        // 'P'
    {0x20016000, 6, MessageCategory::Error},        // 0x60
    {0x20015100, 7, MessageCategory::Information},  // 'Q'
    {0x20015200, 7, MessageCategory::Information},  // 'R'
    {0x20015300, 8, MessageCategory::Information},  // 'S'
    {0x20016100, 9, MessageCategory::Information},  // 'a'
    {0x20016200, 10, MessageCategory::Information}, // 'b'
    {0x20016300, 11, MessageCategory::Information}, // 'c'
    {0x20016400, 12, MessageCategory::Information}, // 'd'
    {0x20016500, 13, MessageCategory::Plain},       // 'e'
    {0x20016600, 14, MessageCategory::Information}, // 'f'
    {0x20016700, 15, MessageCategory::Information}, // 'g'
}};

// Numbers 0 to 15 in order; 0 means no box.
inline constexpr std::array<MessageTextRow, 16> MessageTextTable{{
    {0, ""},
    {1, texts::status::kNoScanner},
    {2, texts::status::kScannerInUse},
    {3, texts::status::kGeneral},
    {4, texts::status::kGeneral},
    {5, texts::status::kGeneral},
    {6, texts::status::kGeneral},
    {7, texts::status::kPaperJam},
    {8, texts::status::kWrongLength},
    {9, texts::status::kNotFed},
    {10, texts::status::kPulledOut},
    {11, texts::status::kTooShort},
    {12, texts::status::kNotCalibrationSheet},
    {13, texts::status::kCoverOpen},
    {14, texts::status::kNoPaper},
    {15, texts::status::kPaperLeft},
}};

inline constexpr MessageTextRow kDefaultMessageText{kDefaultMessage, texts::status::kGeneral};

// Scanner answers count as success, except the family 0x20014Axx ('J'), which
// is returned unchanged like every other status.
TqStatus FilterResponseStatus(TqStatus status);

// The status's category; shows nothing.
MessageCategory GetStatusCategory(TqStatus status);

// What to show for a status: the box's text, caption and category (which
// also picks its icon). The caller shows it; diag shows nothing.
struct StatusMessage {
  std::string text; // formatted UTF-8; empty when the status has no box
  const char* caption = texts::kToolCaption;
  MessageCategory category = MessageCategory::Plain;

  bool HasBox() const noexcept { return !text.empty(); }
};

// The status's message (its box, if any, and its category).
StatusMessage DescribeStatus(TqStatus status);

// The formatted text of the status's box (UTF-8); empty when it has none.
std::string FormatStatusMessage(TqStatus status);
