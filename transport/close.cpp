#include "platform/last_error.h"
#include "transport/handle_table.h"
#include "transport/log_line.h"
#include "transport/recording_hooks.h"
#include "transport/tqcommio.h"

#include <memory>

namespace {

constexpr char kCloseName[] = "TqCommIo_CloseDevice";
// The dummy device's pipe server expects a farewell before the pipe closes.
constexpr char kFarewell[] = "Disconnect";
constexpr std::uint32_t kFarewellTimeoutMs = 1000;

// Closes the file; false when the system refused (the file is released anyway).
bool CloseFile(std::shared_ptr<platform::DeviceFile>& file) {
  const bool ok = file->Close();
  file.reset();
  return ok;
}

} // namespace

TqStatus TqCommIo_CloseDevice(TQIO_HANDLE handle) {
  if (!tqcommio::IsOpenHandle(handle)) {
    tqcommio::LogStatus(kCloseName, TQIO_STS_HANDLE_ERR);
    return TQIO_STS_HANDLE_ERR;
  }
  if (!handle->writeHandle) {
    // An earlier close failed after its files were gone. Keeping the record
    // and its in-use mutexes would lock the scanner out until the process
    // ends, so this close finishes the job; it still answers NONE_DEVICE.
    handle->pathMutex.Close();
    handle->modelMutex.Close();
    tqcommio::FreeRecord(handle);
    return TQIO_STS_NONE_DEVICE;
  }
  if (handle->deviceType == TQIO_DEVICE_DUMMY) {
    std::uint32_t length = sizeof kFarewell - 1;
    TqCommIo_SendData(handle, kFarewell, &length, kFarewellTimeoutMs);
  }
  std::shared_ptr<platform::DeviceFile> write = std::move(handle->writeHandle);
  std::shared_ptr<platform::DeviceFile> read = std::move(handle->readHandle);
  std::shared_ptr<platform::DeviceFile> aux = std::move(handle->auxHandle);
  bool ok = true;
  const bool readIsOwn = read != write;
  const bool auxIsOwn = aux && aux != read;
  ok = CloseFile(write) && ok;
  if (readIsOwn && read) {
    ok = CloseFile(read) && ok;
  }
  if (auxIsOwn) {
    ok = CloseFile(aux) && ok;
  }
  if (!ok) {
    // The record keeps its mutexes until a later close frees it.
    tqcommio::LogStatus(kCloseName, TQIO_STS_EXECUTE_ERR);
    return TQIO_STS_EXECUTE_ERR;
  }
  tqcommio::RecordClosed(handle->devicePath);
  handle->pathMutex.Close();
  handle->modelMutex.Close();
  tqcommio::FreeRecord(handle);
  return TQDV_STS_SUCCESS;
}
