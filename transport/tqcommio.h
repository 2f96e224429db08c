#pragma once

#include "diag/status.h"
#include "platform/types.h"

#include <cstdint>

// The USB transport: finds the scanner, claims it with two in-use mutexes,
// opens it and moves bytes to and from it with a time-out per transfer.
// Callers use it from one thread at a time.

struct TqCommIoRecord;
using TQIO_HANDLE = TqCommIoRecord*;

// Device types.
inline constexpr std::int32_t TQIO_DEVICE_DUMMY = -2; // the dummy device's pipe
inline constexpr std::int32_t TQIO_DEVICE_ANY = -1;   // types 0 to 5 in turn
inline constexpr std::int32_t TQIO_DEVICE_RV38 = 5;   // the RV-38T/LM still-image interface

// Records the transport's log module and empties the handle table when no
// record is allocated.
void TqCommIo_Initialize(platform::HMODULE logModule);
// The transport's log module.
platform::HMODULE TqCommIo_LogModule();
// The scanner maker's USB vendor id that the device types' product patterns
// carry: a setting of the transport, the build's until start-up sets the one
// in effect.
void TqCommIo_SetVendorId(std::uint16_t vendorId);
std::uint16_t TqCommIo_VendorId();

TqStatus TqCommIo_OpenDevice(TQIO_HANDLE* handle, std::int32_t* deviceType);
// The same search, opening only the device at devicePath: after a restart the
// scanner comes back at the path it had (a USB device keeps its bus and port),
// and a scanner at any other path is never opened. TQIO_STS_NONE_DEVICE while
// nothing is there.
TqStatus TqCommIo_OpenDeviceAt(TQIO_HANDLE* handle, std::int32_t* deviceType, const char* devicePath);
// The path an open handle was opened at; null for a handle that is not open.
const char* TqCommIo_DevicePath(TQIO_HANDLE handle);
// A device that refuses access (ERROR_ACCESS_DENIED) ends the search with
// TQIO_STS_EXECUTE_ERR; one whose interface another program or a driver holds
// (ERROR_SHARING_VIOLATION or ERROR_BUSY) counts as in use, TQIO_STS_USED_DEVICE, tried
// again for a second and never logged. Either way the last open's problem
// (tqcommio::LastOpenProblem, transport/discovery.h) names the device.

TqStatus TqCommIo_SendData(TQIO_HANDLE handle, const void* buffer, std::uint32_t* length,
                           std::uint32_t timeoutMs);
// Logs only what is wrong with the call itself; whether a time-out or a
// failed transfer is an error is the caller's to say, with TqCommIo_LogRecvStatus.
TqStatus TqCommIo_RecvData(TQIO_HANDLE handle, void* buffer, std::uint32_t* length, std::uint32_t timeoutMs);
// The transport's line for a receive the caller counts as failed: written for
// every status but the quiet ones, with the thread's last-error value as it stands.
void TqCommIo_LogRecvStatus(TqStatus status);
TqStatus TqCommIo_CloseDevice(TQIO_HANDLE handle);
