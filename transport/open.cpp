#include "platform/clock.h"
#include "platform/device_interfaces.h"
#include "platform/last_error.h"
#include "transport/device_types.h"
#include "transport/discovery.h"
#include "transport/handle_table.h"
#include "transport/in_use_mutex.h"
#include "transport/log_line.h"
#include "transport/recording_hooks.h"
#include "transport/scanner_claim.h"
#include "transport/state.h"
#include "transport/tqcommio.h"

#include <cstring>

namespace {

constexpr char kOpenName[] = "TqCommIo_OpenDevice";
// While another program has the device, opening is retried for about a second.
constexpr platform::DWORD kRetryPeriodMs = 1000;
constexpr platform::DWORD kRetryPauseMs = 20;

tqcommio::OpenProblem& LastProblem() noexcept {
  return tqcommio::TransportSlot().Current().lastOpenProblem;
}

void NoteProblem(const char* path, platform::DWORD error) noexcept {
  try {
    LastProblem() = {path, error};
  } catch (...) {
    LastProblem() = {};
  }
}

// Tries the device type's indexes 0 to 15 (types 0 to 5 in turn for -1);
// with onlyPath, every device at another path is passed over.
TqStatus OpenAttempt(TQIO_HANDLE* handle, std::int32_t* deviceType, const char* onlyPath) {
  LastProblem() = {};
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
        // Our own tool running in this runtime folder holds the mutexes while
        // it has the scanner; when it also holds the scanner's lock it is
        // updating it, which is more than "in use".
        if (tqcommio::ScannerClaimedElsewhere(tqcommio::PortKey(record->devicePath))) {
          NoteProblem(record->devicePath, platform::ERROR_LOCK_VIOLATION);
        }
        tqcommio::FreeRecord(record);
        return TQIO_STS_USED_DEVICE;
      }
      // Another copy of the tool, of any user or runtime folder, may be
      // updating it: then it is not opened at all.
      tqcommio::ScannerClaim claim = tqcommio::ClaimScanner(tqcommio::PortKey(record->devicePath));
      if (claim.state == platform::LockState::Busy) {
        NoteProblem(record->devicePath, platform::ERROR_LOCK_VIOLATION);
        tqcommio::FreeRecord(record);
        platform::SetLastError(platform::ERROR_LOCK_VIOLATION);
        return TQIO_STS_USED_DEVICE;
      }
      record->portLock = std::move(claim.lock);
      if (tqcommio::OpenDeviceHandles(*record)) {
        tqcommio::RecordOpened(*record);
        *handle = record;
        *deviceType = type;
        return TQDV_STS_SUCCESS;
      }
      const platform::DWORD error = platform::GetLastError();
      record->pathMutex.Close();
      record->modelMutex.Close();
      record->portLock.reset();
      if (error == platform::ERROR_FILE_NOT_FOUND) {
        continue;
      }
      const tqcommio::OpenProblem problem{record->devicePath, error};
      if (problem.accessDenied() || problem.heldElsewhere()) {
        NoteProblem(record->devicePath, error);
      }
      tqcommio::RecordOpenFailed(record->devicePath,
                                 problem.heldElsewhere() ? TQIO_STS_USED_DEVICE : TQIO_STS_EXECUTE_ERR);
      tqcommio::FreeRecord(record);
      platform::SetLastError(error);
      if (problem.heldElsewhere()) {
        // Another program or a driver holds the device: in use, like a held
        // in-use mutex, and tried again the same way.
        return TQIO_STS_USED_DEVICE;
      }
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

tqcommio::OpenProblem tqcommio::LastOpenProblem() {
  return LastProblem();
}

std::vector<tqcommio::Candidate> tqcommio::FindCandidates(std::int32_t type) {
  std::vector<Candidate> found;
  const std::string_view product = ProductId(type);
  const auto wanted = ParseVendorId(product);
  const auto paths = platform::EnumeratePresentInterfaces(platform::kStillImageInterfaceClass);
  if (!wanted || !paths) {
    return found;
  }
  const std::uint16_t vendor = TqCommIo_VendorId();
  for (const std::string& path : *paths) {
    const auto ids = IdsInPath(path);
    if (ids && ids->productId == *wanted) {
      found.push_back({path, ids->vendorId, ids->productId, ids->vendorId == vendor});
    }
  }
  return found;
}
