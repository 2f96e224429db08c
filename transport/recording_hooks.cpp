/*
 * Passes the transport's opens, closes and transfers on to the recorder in use, and does nothing
 * when there is none. The recorder is found through an atomic pointer in the transport's state.
 * Each hook that calls it saves the last-error value first and puts it back after, because the
 * recorder's work could change it. For a transfer, TransferBegins comes before it and its result
 * goes to RecordTransfer afterwards.
 */
#include "transport/recording_hooks.h"

#include "platform/clock.h"
#include "platform/last_error.h"
#include "transport/recording/recorder.h"
#include "transport/state.h"

namespace tqcommio {

namespace {

// How a failed transfer shows in the recording.
recording::Status FailedStatus(std::uint32_t error) noexcept {
  switch (error) {
  case platform::ERROR_DEVICE_NOT_CONNECTED:
  case platform::ERROR_BROKEN_PIPE:
  case platform::ERROR_FILE_NOT_FOUND:
    return recording::Status::kUnplugged;
  case platform::ERROR_OPERATION_ABORTED:
    return recording::Status::kCancelled;
  default:
    return recording::Status::kFailed;
  }
}

} // namespace

// Stores only the pointer: the recorder has to outlive any hook still using it, and storing null
// does not wait for one. The release store pairs with CurrentRecorder's acquire load, so another
// thread sees the recorder fully built.
void UseRecorder(recording::Recorder* recorder) noexcept {
  TransportSlot().Current().recorder.store(recorder, std::memory_order_release);
}

recording::Recorder* CurrentRecorder() noexcept {
  return TransportSlot().Current().recorder.load(std::memory_order_acquire);
}

void RecordOpened(TqCommIoRecord& record) noexcept {
  recording::Recorder* recorder = CurrentRecorder();
  if (recorder == nullptr || !record.writeHandle) {
    return;
  }
  const platform::DWORD error = platform::GetLastError();
  try {
    // Kept in the record because RecordTransfer hands these facts on with each transfer. On
    // failure the open is still recorded, without descriptors.
    record.facts = record.writeHandle->Facts();
  } catch (...) {
    record.facts = {};
  }
  recorder->Opened(record.devicePath, record.facts);
  platform::SetLastError(error);
}

void RecordOpenFailed(const char* path, std::uint32_t status) noexcept {
  if (recording::Recorder* recorder = CurrentRecorder()) {
    const platform::DWORD error = platform::GetLastError();
    // A string_view must not be built from a null pointer.
    recorder->OpenFailed(path != nullptr ? path : "", status);
    platform::SetLastError(error);
  }
}

void RecordClosed(const char* path) noexcept {
  if (recording::Recorder* recorder = CurrentRecorder()) {
    const platform::DWORD error = platform::GetLastError();
    recorder->Closed(path != nullptr ? path : "");
    platform::SetLastError(error);
  }
}

// 0 means no recorder was in use; RecordTransfer then takes the current time if one was set
// meanwhile.
std::uint64_t TransferBegins() noexcept {
  return CurrentRecorder() != nullptr ? platform::UtcMicroseconds() : 0;
}

void RecordTransfer(const TqCommIoRecord& record, bool in, const void* data, std::uint32_t asked,
                    std::uint32_t done, platform::TransferResult result, std::uint32_t error,
                    std::uint64_t began) noexcept {
  recording::Recorder* recorder = CurrentRecorder();
  if (recorder == nullptr) {
    return;
  }
  // The caller reads the transfer's last-error value after this.
  const platform::DWORD lastError = platform::GetLastError();
  recording::Status status = recording::Status::kDone;
  if (result == platform::TransferResult::kTimedOut) {
    status = recording::Status::kTimedOut;
  } else if (result == platform::TransferResult::kFailed) {
    status = FailedStatus(error);
  }
  recorder->Transfer(record.facts, in, data, asked, done, status, error,
                     began != 0 ? began : platform::UtcMicroseconds(), platform::UtcMicroseconds());
  platform::SetLastError(lastError);
}

} // namespace tqcommio
