#pragma once

#include "device/info.h"
#include "diag/status.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>

// The device library: one connection to the one attached scanner.
struct TqDvHandle;
using TQDV_HANDLE = TqDvHandle*;

// The connection to a scanner: it owns the device handle from a successful
// open until TqDv_Close or its own end, either of which closes the transport
// and destroys the handle, so no path leaves a scanner open. The library has
// one handle open at a time. Every operation below refuses a connection that
// is not open (never opened, failed to open, or closed) with
// TQDV_STS_HANDLE_ERR.
class TqDvConnection {
public:
  TqDvConnection() noexcept = default;
  ~TqDvConnection();
  TqDvConnection(TqDvConnection&& other) noexcept;
  // Closes what this connection held first.
  TqDvConnection& operator=(TqDvConnection&& other) noexcept;
  TqDvConnection(const TqDvConnection&) = delete;
  TqDvConnection& operator=(const TqDvConnection&) = delete;

  bool open() const noexcept { return handle_ != nullptr; }
  // The handle itself, for the library's own code; null while nothing is open.
  TQDV_HANDLE handle() const noexcept { return handle_; }

private:
  friend TqStatus TqDv_OpenSingle(TqDvConnection& connection);
  friend TqStatus TqDv_OpenSingleAt(TqDvConnection& connection, const char* devicePath);
  friend TqStatus TqDv_Close(TqDvConnection& connection);

  TQDV_HANDLE handle_ = nullptr;
};

// Opens the RV-38T/LM into an empty connection; on failure it stays empty
// (one already open stays as it is).
TqStatus TqDv_OpenSingle(TqDvConnection& connection);
// The same, but only the scanner at devicePath (as TqDv_GetDevicePath gave
// it): reconnecting after a restart never reaches another scanner.
TqStatus TqDv_OpenSingleAt(TqDvConnection& connection, const char* devicePath);
// Room for any device path with its NUL.
inline constexpr std::size_t kTqDvDevicePathSize = 256;
// Copies the path of the connection's scanner, NUL-terminated, into buffer.
TqStatus TqDv_GetDevicePath(const TqDvConnection& connection, char* buffer, std::size_t size);
// Closes the transport and destroys the handle, whatever the transport says;
// the connection is empty afterwards.
TqStatus TqDv_Close(TqDvConnection& connection);
// Reads (once per handle) and copies the device information record.
TqStatus TqDv_GetInfo(TqDvConnection& connection, TQ_DV_INFO* info);
// Sends one command and takes its acknowledge and response (17 s for the response).
TqStatus TqCd_CmdAckRes(TqDvConnection& connection, const void* command, std::int32_t commandLength,
                        void* response, std::int32_t* responseLength);
