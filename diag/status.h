#pragma once

#include <cstdint>

// Status codes of the device library, the transport and the update procedure.
// 0 is success; the high 16 bits name the layer that found the failure:
// 0x2031 device library and update, 0x2021 USB transport, 0x2001 an error
// answer of the scanner itself (DeviceError[XY]).
using TqStatus = std::uint32_t;

inline constexpr TqStatus TQDV_STS_SUCCESS = 0x00000000;
inline constexpr TqStatus TQDV_STS_EXECUTE_ERR = 0x20310001;
inline constexpr TqStatus TQDV_STS_CREATE_EVENT_ERR = 0x20310006;
inline constexpr TqStatus TQDV_STS_WAIT_TIMEOUT = 0x2031000F;
inline constexpr TqStatus TQDV_STS_HANDLE_ERR = 0x20311001;
inline constexpr TqStatus TQDV_STS_MEM_ALLOC_ERR = 0x20311002;
inline constexpr TqStatus TQDV_STS_PARAM_ERR = 0x20311010;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_SCANNINGSIDE = 0x20311011;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_SCAN_CTRL = 0x20311012;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_FORMLENGTH_MAX = 0x20311014;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_FORMLENGTH_MIN = 0x20311015;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_CIS_LIGHT = 0x20311016;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_CIS_LIGHT_F = 0x20311016;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_CIS_LIGHT_B = 0x20311017;
inline constexpr TqStatus TQDV_STS_PARAM_ERR_RESOLUTION = 0x20311018;
inline constexpr TqStatus TQDV_STS_CIS_BASE_DATA_ERR = 0x20311021;
inline constexpr TqStatus TQDV_STS_NO_DATA = 0x20311100;
inline constexpr TqStatus TQDV_STS_ROTATION_ERR = 0x20311102;
inline constexpr TqStatus TQDV_STS_FILE_SAVE_ERR = 0x20311201;
inline constexpr TqStatus TQDV_STS_DV_IMAGE_ERR = 0x20311301;
inline constexpr TqStatus TQDV_STS_NO_IMAGE = 0x20311311;
inline constexpr TqStatus TQDV_STS_OVER_LENGTH_IMAGE = 0x20311312;
inline constexpr TqStatus TQDV_STS_DIFF_IMAGE_WIDTH = 0x20311313;
inline constexpr TqStatus TQDV_STS_DIFF_IMAGE_HEIGHT = 0x20311314;
inline constexpr TqStatus TQDV_STS_RECVED_NAK_CMD = 0x20312101;
inline constexpr TqStatus TQDV_STS_RECVED_NAK_PRM = 0x20312102;
inline constexpr TqStatus TQDV_STS_RECVED_NAK_NON = 0x20312103;
inline constexpr TqStatus TQDV_STS_RECVED_NAK_UNKNOWN = 0x2031210F;
inline constexpr TqStatus TQDV_STS_RECV_ACK_TIMEOUT = 0x20312200;
inline constexpr TqStatus TQDV_STS_RECV_RES_TIMEOUT = 0x20312201;
inline constexpr TqStatus TQDV_STS_DIFF_ACK_CMD = 0x20312210;
inline constexpr TqStatus TQDV_STS_DIFF_RES_CMD = 0x20312211;
inline constexpr TqStatus TQDV_STS_SHORT_RESPONSE_ERR = 0x20312220;
inline constexpr TqStatus TQDV_STS_RESPONSE_FORMAT_ERR = 0x20312222;
inline constexpr TqStatus TQDV_STS_DIFF_PRM = 0x20312223;
inline constexpr TqStatus TQIO_STS_EXECUTE_ERR = 0x20210001;
inline constexpr TqStatus TQIO_STS_NONE_DEVICE = 0x20210002;
inline constexpr TqStatus TQIO_STS_HANDLE_ERR = 0x20210003;
inline constexpr TqStatus TQIO_STS_PARAM_ERR = 0x20210004;
inline constexpr TqStatus TQIO_STS_MEM_ALLOC_ERR = 0x20210005;
inline constexpr TqStatus TQIO_STS_CREATE_EVENT_ERR = 0x20210006;
inline constexpr TqStatus TQIO_STS_USED_DEVICE = 0x2021000E;
inline constexpr TqStatus TQIO_STS_WAIT_TIMEOUT = 0x2021000F;

// Layer families (the status's high 16 bits).
inline constexpr std::uint32_t kFamilyDevice = 0x2031;
inline constexpr std::uint32_t kFamilyTransport = 0x2021;
inline constexpr std::uint32_t kFamilyScanner = 0x2001;

constexpr std::uint32_t StatusFamily(TqStatus status) {
  return status >> 16;
}
constexpr bool IsDeviceError(TqStatus status) {
  return StatusFamily(status) == kFamilyScanner;
}

// The statuses no layer writes to the error log: success, no device (nothing
// plugged in, or gone) and device in use (another program has it).
constexpr bool IsQuietStatus(TqStatus status) {
  return status == TQDV_STS_SUCCESS || status == TQIO_STS_NONE_DEVICE || status == TQIO_STS_USED_DEVICE;
}

// The status of a scanner answer whose result characters are not "00".
constexpr TqStatus DeviceErrorStatus(unsigned char first, unsigned char second) {
  return 0x20010000u + (static_cast<TqStatus>(first) << 8) + second;
}

// The status-name buffer (one per context): 63 characters and a terminating zero.
inline constexpr std::size_t kStatusNameSize = 64;

// Looks the status's name up into the status-name buffer: "DeviceError[XY]"
// for a scanner error, else the first catalogue row with that code, else the
// empty name. Returns whether a name was found.
bool LookupStatusName(TqStatus status);
// The status-name buffer (the name last looked up).
const char* StatusNameBuffer();
