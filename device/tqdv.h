#pragma once

#include "device/info.h"
#include "diag/status.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>

// The device library: one connection to the one attached scanner.
struct TqDvHandle;
using TQDV_HANDLE = TqDvHandle*;

// Opens the RV-38T/LM; on failure the out-value is null.
TqStatus TqDv_OpenSingle(TQDV_HANDLE* handle);
// The same, but only the scanner at devicePath (as TqDv_GetDevicePath gave
// it): reconnecting after a restart never reaches another scanner.
TqStatus TqDv_OpenSingleAt(TQDV_HANDLE* handle, const char* devicePath);
// Room for any device path with its NUL.
inline constexpr std::size_t kTqDvDevicePathSize = 256;
// Copies the path of the handle's scanner, NUL-terminated, into buffer.
TqStatus TqDv_GetDevicePath(TQDV_HANDLE handle, char* buffer, std::size_t size);
// Closes the transport and destroys the handle, whatever the transport says.
TqStatus TqDv_Close(TQDV_HANDLE handle);
// Reads (once per handle) and copies the device information record.
TqStatus TqDv_GetInfo(TQDV_HANDLE handle, TQ_DV_INFO* info);
// Sends one command and takes its acknowledge and response (17 s for the response).
TqStatus TqCd_CmdAckRes(TQDV_HANDLE handle, const void* command, std::int32_t commandLength, void* response,
                        std::int32_t* responseLength);
