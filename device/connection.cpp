#include "device/handle.h"
#include "device/report.h"
#include "device/state.h"
#include "device/tqdv.h"
#include "platform/last_error.h"
#include "transport/tqcommio.h"

#include <cstring>
#include <new>

namespace {

// At most one handle per context, and how many exist.
TqDvState& State() noexcept {
  return TqDvSlot().Current();
}

TQDV_HANDLE CreateHandle() noexcept {
  TqDvState& state = State();
  if (state.slot != nullptr) {
    return nullptr;
  }
  TQDV_HANDLE handle = new (std::nothrow) TqDvHandle();
  if (handle == nullptr) {
    return nullptr;
  }
  state.slot = handle;
  ++state.openCount;
  return handle;
}

// Also closes a transport that an earlier close failed to close.
void DestroyHandle(TQDV_HANDLE handle) noexcept {
  if (handle->channel.hTransport != nullptr) {
    TqCommIo_CloseDevice(handle->channel.hTransport);
    handle->channel.hTransport = nullptr;
  }
  delete handle;
  TqDvState& state = State();
  if (state.slot == handle) {
    state.slot = nullptr;
  }
  --state.openCount;
}

} // namespace

void TqDv_StampInfo(TQ_DV_INFO& info) noexcept {
  std::memset(&info, 0, sizeof info);
  std::memcpy(info.szLibName, kTqDvLibName, sizeof kTqDvLibName);
  std::memcpy(info.szLibVersion, kTqDvLibVersion, sizeof kTqDvLibVersion);
}

void TqDvHandle::ResetForOpen() noexcept {
  TqDv_StampInfo(info);
  conf.SetDefaults();
  lastStatus = 0;
  infoValid = false;
}

bool TqDv_IsOpenHandle(TQDV_HANDLE handle) noexcept {
  return handle != nullptr && handle == State().slot;
}

TQDV_HANDLE TqDv_SlotHandle() noexcept {
  return State().slot;
}

int TqDv_OpenCount() noexcept {
  return State().openCount;
}

void TqDv_EmptySlot() noexcept {
  State().slot = nullptr;
}

namespace {

// Opens the RV-38T/LM: the first one found, or only the one at devicePath.
TqStatus OpenSingle(TQDV_HANDLE* handle, const char* devicePath, const char* name) {
  platform::SetLastError(0);
  if (handle == nullptr) {
    return TqDv_ReportAlways(TQDV_STS_PARAM_ERR, name);
  }

  TQDV_HANDLE created = CreateHandle();
  *handle = created;
  if (created == nullptr) {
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
    *handle = nullptr;
    return TqDv_ReportStatus(status, name);
  }

  created->ResetForOpen();
  return TQDV_STS_SUCCESS;
}

} // namespace

TqStatus TqDv_OpenSingle(TQDV_HANDLE* handle) {
  return OpenSingle(handle, nullptr, "TqDv_OpenSingle");
}

TqStatus TqDv_OpenSingleAt(TQDV_HANDLE* handle, const char* devicePath) {
  static constexpr const char* kName = "TqDv_OpenSingleAt";
  if (devicePath == nullptr) {
    platform::SetLastError(0);
    if (handle != nullptr) {
      *handle = nullptr;
    }
    return TqDv_ReportAlways(TQDV_STS_PARAM_ERR, kName);
  }
  return OpenSingle(handle, devicePath, kName);
}

TqStatus TqDv_GetDevicePath(TQDV_HANDLE handle, char* buffer, std::size_t size) {
  static constexpr const char* kName = "TqDv_GetDevicePath";
  if (!TqDv_IsOpenHandle(handle)) {
    return TqDv_ReportAlways(TQDV_STS_HANDLE_ERR, kName);
  }
  platform::SetLastError(0);
  const char* path = TqCommIo_DevicePath(handle->channel.hTransport);
  if (buffer == nullptr || path == nullptr || std::strlen(path) >= size) {
    return TqDv_ReportAlways(TQDV_STS_PARAM_ERR, kName);
  }
  std::memcpy(buffer, path, std::strlen(path) + 1);
  return TQDV_STS_SUCCESS;
}

TqStatus TqDv_Close(TQDV_HANDLE handle) {
  static constexpr const char* kName = "TqDv_Close";
  if (!TqDv_IsOpenHandle(handle)) {
    return TqDv_ReportAlways(TQDV_STS_HANDLE_ERR, kName);
  }
  platform::SetLastError(0);

  TqCdChannel& channel = handle->channel;
  const TqStatus status = TqCommIo_CloseDevice(channel.hTransport);
  channel.lastTransportStatus = status;
  if (status == 0) {
    channel.hTransport = nullptr;
  }
  DestroyHandle(handle);
  return TqDv_ReportStatus(status, kName);
}
