#include "platform/clock.h"
#include "platform/last_error.h"
#include "transport/device_types.h"
#include "transport/handle_table.h"
#include "transport/in_use_mutex.h"
#include "transport/log_line.h"
#include "transport/tqcommio.h"

#include <cstring>

namespace {

constexpr char kOpenName[] = "TqCommIo_OpenDevice";
// While another program has the device, opening is retried for about a second.
constexpr platform::DWORD kRetryPeriodMs = 1000;
constexpr platform::DWORD kRetryPauseMs = 20;

// Tries the device type's indexes 0 to 15 (types 0 to 5 in turn for -1);
// with onlyPath, every device at another path is passed over.
TqStatus OpenAttempt(TQIO_HANDLE* handle, std::int32_t* deviceType, const char* onlyPath) {
  if (handle == nullptr || deviceType == nullptr || !tqcommio::IsValidDeviceType(*deviceType)) {
    tqcommio::LogStatus(kOpenName, TQIO_STS_PARAM_ERR);
    return TQIO_STS_PARAM_ERR;
  }
  TqCommIoRecord* record = tqcommio::AllocateRecord();
  if (record == nullptr) {
    tqcommio::LogStatus(kOpenName, TQIO_STS_MEM_ALLOC_ERR);
    return TQIO_STS_MEM_ALLOC_ERR;
  }
  const bool anyType = *deviceType == TQIO_DEVICE_ANY;
  std::int32_t type = anyType ? tqcommio::kFirstType : *deviceType;
  for (;;) {
    record->deviceType = type;
    for (int index = 0; index < tqcommio::kIndexesPerType; ++index) {
      if (!tqcommio::FormDevicePath(*record, index) ||
          (onlyPath != nullptr && std::strcmp(record->devicePath, onlyPath) != 0)) {
        continue;
      }
      if (!tqcommio::CreateInUseMutexes(*record)) {
        tqcommio::FreeRecord(record);
        return TQIO_STS_USED_DEVICE;
      }
      if (tqcommio::OpenDeviceHandles(*record)) {
        *handle = record;
        *deviceType = type;
        return TQDV_STS_SUCCESS;
      }
      const platform::DWORD error = platform::GetLastError();
      record->pathMutex.Close();
      record->modelMutex.Close();
      if (error == platform::ERROR_FILE_NOT_FOUND) {
        continue;
      }
      if (error == platform::ERROR_BUSY) {
        // Another program (the system's scanner service, say) has it open.
        tqcommio::FreeRecord(record);
        platform::SetLastError(error);
        return TQIO_STS_USED_DEVICE;
      }
      tqcommio::FreeRecord(record);
      platform::SetLastError(error);
      tqcommio::LogStatus(kOpenName, TQIO_STS_EXECUTE_ERR);
      return TQIO_STS_EXECUTE_ERR;
    }
    if (anyType && type < tqcommio::kLastType) {
      ++type;
      continue;
    }
    tqcommio::FreeRecord(record);
    return TQIO_STS_NONE_DEVICE;
  }
}

TqStatus OpenWithRetry(TQIO_HANDLE* handle, std::int32_t* deviceType, const char* onlyPath) {
  const platform::DWORD start = platform::GetTickCount();
  for (;;) {
    const TqStatus status = OpenAttempt(handle, deviceType, onlyPath);
    if (status != TQIO_STS_USED_DEVICE) {
      return status;
    }
    platform::Sleep(kRetryPauseMs);
    if (platform::GetTickCount() - start >= kRetryPeriodMs) {
      return TQIO_STS_USED_DEVICE;
    }
  }
}

} // namespace

TqStatus TqCommIo_OpenDevice(TQIO_HANDLE* handle, std::int32_t* deviceType) {
  return OpenWithRetry(handle, deviceType, nullptr);
}

TqStatus TqCommIo_OpenDeviceAt(TQIO_HANDLE* handle, std::int32_t* deviceType, const char* devicePath) {
  if (devicePath == nullptr) {
    tqcommio::LogStatus(kOpenName, TQIO_STS_PARAM_ERR);
    return TQIO_STS_PARAM_ERR;
  }
  return OpenWithRetry(handle, deviceType, devicePath);
}

const char* TqCommIo_DevicePath(TQIO_HANDLE handle) {
  return tqcommio::IsOpenHandle(handle) ? handle->devicePath : nullptr;
}
