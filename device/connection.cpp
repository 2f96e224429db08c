/*
 * Manages the lifetime of the single scanner handle that a TqDvConnection owns. Opening creates
 * the handle, opens the transport into its channel, resets the record and only then gives the
 * handle to the connection. Closing runs the other way: the connection is emptied, the transport
 * closed and the handle deleted. The open count in the shared state rises on creation and falls on
 * destruction, and it is what refuses a second open.
 */
#include "device/handle.h"
#include "device/report.h"
#include "device/state.h"
#include "device/tqdv.h"
#include "platform/last_error.h"
#include "transport/tqcommio.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

TqDvState& State() noexcept {
  return TqDvSlot().Current();
}

// One handle at a time: null while another is open or memory is short.
TQDV_HANDLE CreateHandle() noexcept {
  TqDvState& state = State();
  if (state.openCount > 0) {
    return nullptr;
  }
  TQDV_HANDLE handle = new (std::nothrow) TqDvHandle();
  if (handle != nullptr) {
    ++state.openCount;
  }
  return handle;
}

// Also closes a transport that an earlier close failed to close.
void DestroyHandle(TQDV_HANDLE handle) noexcept {
  if (handle->channel.hTransport != nullptr) {
    TqCommIo_CloseDevice(handle->channel.hTransport);
    handle->channel.hTransport = nullptr;
  }
  delete handle;
  // Balances the increment in CreateHandle; without it every later open in this state would be
  // refused.
  --State().openCount;
}

// Opens the RV-38T/LM: the first one found, or only the one at devicePath.
TqStatus OpenSingle(TQDV_HANDLE& opened, const char* devicePath, const char* name) {
  platform::SetLastError(0);
  TQDV_HANDLE created = CreateHandle();
  if (created == nullptr) {
    // A second open gets this status as well, since CreateHandle returns null for both causes.
    return TqDv_ReportAlways(TQDV_STS_MEM_ALLOC_ERR, name);
  }

  TqCdChannel& channel = created->channel;
  std::int32_t deviceType = TQIO_DEVICE_RV38;
  const TqStatus status = devicePath == nullptr
                              ? TqCommIo_OpenDevice(&channel.hTransport, &deviceType)
                              : TqCommIo_OpenDeviceAt(&channel.hTransport, &deviceType, devicePath);
  channel.lastTransportStatus = status;
  if (status != 0) {
    // DestroyHandle closes a transport handle left behind.
    DestroyHandle(created);
    return TqDv_ReportStatus(status, name);
  }

  created->ResetForOpen();
  // Written only on success, so a failed open leaves the caller's connection as it was.
  opened = created;
  return TQDV_STS_SUCCESS;
}

} // namespace

void TqDv_StampInfo(TQ_DV_INFO& info) noexcept {
  std::memset(&info, 0, sizeof info);
  std::memcpy(info.szLibName, kTqDvLibName, sizeof kTqDvLibName);
  std::memcpy(info.szLibVersion, kTqDvLibVersion, sizeof kTqDvLibVersion);
}

// Leaves the channel alone, because OpenSingle calls this after the transport has been opened into
// it.
void TqDvHandle::ResetForOpen() noexcept {
  TqDv_StampInfo(info);
  conf.SetDefaults();
  lastStatus = 0;
  infoValid = false;
}

int TqDv_OpenCount() noexcept {
  return State().openCount;
}

TqDvConnection::~TqDvConnection() {
  if (handle_ != nullptr) {
    TqDv_Close(*this);
  }
}

TqDvConnection::TqDvConnection(TqDvConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

TqDvConnection& TqDvConnection::operator=(TqDvConnection&& other) noexcept {
  // Without this test, a move onto itself would close the handle and leave the connection empty.
  if (this != &other) {
    if (handle_ != nullptr) {
      TqDv_Close(*this);
    }
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

TqStatus TqDv_OpenSingle(TqDvConnection& connection) {
  return OpenSingle(connection.handle_, nullptr, "TqDv_OpenSingle");
}

TqStatus TqDv_OpenSingleAt(TqDvConnection& connection, const char* devicePath) {
  static constexpr const char* kName = "TqDv_OpenSingleAt";
  if (devicePath == nullptr) {
    platform::SetLastError(0);
    return TqDv_ReportAlways(TQDV_STS_PARAM_ERR, kName);
  }
  return OpenSingle(connection.handle_, devicePath, kName);
}

TqStatus TqDv_GetDevicePath(const TqDvConnection& connection, char* buffer, std::size_t size) {
  static constexpr const char* kName = "TqDv_GetDevicePath";
  const TQDV_HANDLE handle = connection.handle();
  if (handle == nullptr) {
    return TqDv_ReportAlways(TQDV_STS_HANDLE_ERR, kName);
  }
  platform::SetLastError(0);
  const char* path = TqCommIo_DevicePath(handle->channel.hTransport);
  // The null tests must come before strlen. The size has to exceed the path's length to hold the
  // terminator: a 12-character path needs 13 bytes.
  if (buffer == nullptr || path == nullptr || std::strlen(path) >= size) {
    return TqDv_ReportAlways(TQDV_STS_PARAM_ERR, kName);
  }
  std::memcpy(buffer, path, std::strlen(path) + 1);
  return TQDV_STS_SUCCESS;
}

TqStatus TqDv_Close(TqDvConnection& connection) {
  static constexpr const char* kName = "TqDv_Close";
  // The connection is emptied first, so even a failed close leaves it without a handle, and
  // closing it again gives TQDV_STS_HANDLE_ERR.
  TQDV_HANDLE handle = std::exchange(connection.handle_, nullptr);
  if (handle == nullptr) {
    return TqDv_ReportAlways(TQDV_STS_HANDLE_ERR, kName);
  }
  platform::SetLastError(0);

  TqCdChannel& channel = handle->channel;
  const TqStatus status = TqCommIo_CloseDevice(channel.hTransport);
  channel.lastTransportStatus = status;
  // After a failure the transport handle is kept, which makes DestroyHandle try the close once
  // more.
  if (status == 0) {
    channel.hTransport = nullptr;
  }
  // The channel and its history are gone after this, so the report below uses only the saved
  // status.
  DestroyHandle(handle);
  return TqDv_ReportStatus(status, kName);
}
