#include "platform/win32/overlapped_file.h"

#include "platform/device_file.h"
#include "platform/last_error.h"

#include <cstring>
#include <vector>

namespace platform {

namespace {

// Bounds the drop of stale answers against a device that never stops sending.
constexpr int kStaleAnswersAtMost = 64;

class SystemCalls final : public OverlappedCalls {
public:
  bool Start(HANDLE file, bool write, void* buffer, ::DWORD length, OVERLAPPED* ov) override {
    return write ? WriteFile(file, buffer, length, nullptr, ov) : ReadFile(file, buffer, length, nullptr, ov);
  }
  ::DWORD Wait(HANDLE event, ::DWORD timeoutMs) override { return WaitForSingleObject(event, timeoutMs); }
  void Cancel(HANDLE file, OVERLAPPED* ov) override { CancelIoEx(file, ov); }
  bool Result(HANDLE file, OVERLAPPED* ov, ::DWORD* done) override {
    return GetOverlappedResult(file, ov, done, FALSE);
  }
};

SystemCalls g_systemCalls;

// Errors of an open file's transfers, as the other systems report them.
DWORD TransferError(::DWORD err) {
  switch (err) {
  case ERROR_NO_DATA:            // the server is closing its end
  case ERROR_PIPE_NOT_CONNECTED: // the server has closed it
    return ERROR_BROKEN_PIPE;
  default:
    return static_cast<DWORD>(err);
  }
}

TransferResult Failed(::DWORD err) {
  SetLastError(TransferError(err));
  return TransferResult::kFailed;
}

// One transfer's OVERLAPPED record and the bytes it moves. The system may
// write into both until the transfer has completed, so they belong to the
// file and never to the caller; they serve every transfer in turn.
struct InFlight {
  OVERLAPPED ov{};
  std::vector<char> bytes;
};

class OverlappedFile final : public DeviceFile {
public:
  OverlappedFile(HANDLE handle, ::DWORD access, OverlappedKind kind, OverlappedCalls& calls)
      : handle_(handle), access_(access), kind_(kind), calls_(calls), op_(std::make_unique<InFlight>()) {}
  ~OverlappedFile() override {
    Close();
    // A transfer the driver never gave back may still write into its
    // record: it is left to the driver rather than freed under it.
    if (gaveUp_ && !HasOverlappedIoCompleted(&op_->ov)) {
      static_cast<void>(op_.release());
    }
  }
  OverlappedFile(const OverlappedFile&) = delete;
  OverlappedFile& operator=(const OverlappedFile&) = delete;

  TransferResult Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs,
                       TransferEvent& event) override {
    *written = 0;
    if (!Usable(GENERIC_WRITE)) {
      return TransferResult::kFailed;
    }
    if (answerMayBeLate_) {
      // The answer that timed out may have come since; it is not this command's.
      answerMayBeLate_ = false;
      DropStaleAnswers();
    }
    if (!TakeBytes(length)) {
      return TransferResult::kFailed;
    }
    if (length > 0) {
      std::memcpy(op_->bytes.data(), data, length);
    }
    ::DWORD done = 0;
    const TransferResult result = Transfer(true, length, &done, timeoutMs, event);
    *written = static_cast<DWORD>(done);
    return result;
  }

  TransferResult Read(void* buffer, DWORD capacity, DWORD* read, DWORD timeoutMs,
                      TransferEvent& event) override {
    *read = 0;
    if (!Usable(GENERIC_READ)) {
      return TransferResult::kFailed;
    }
    ::DWORD done = 0;
    TransferResult result = Receive(buffer, capacity, &done, timeoutMs, event);
    if (result == TransferResult::kTimedOut && kind_ == OverlappedKind::kDevice) {
      answerMayBeLate_ = true;
    }
    if (result == TransferResult::kFailed && kind_ == OverlappedKind::kMessagePipe &&
        platform::GetLastError() == ERROR_MORE_DATA) {
      // A message longer than the buffer: the caller gets what fits and the
      // rest is dropped, so the next read starts with the next message.
      if (!DropRestOfMessage(event)) {
        return TransferResult::kFailed;
      }
      done = capacity;
      ::SetLastError(ERROR_SUCCESS);
      result = TransferResult::kCompleted;
    }
    *read = static_cast<DWORD>(done);
    return result;
  }

  bool Close() noexcept override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return true;
    }
    const HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) {
      SetLastError(static_cast<DWORD>(::GetLastError()));
      return false;
    }
    return true;
  }

  // Reads and drops whatever the device has ready; see OverlappedKind.
  void DropStaleAnswers() {
    TransferEvent event(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    if (event.native() <= 0) {
      return;
    }
    char scratch[512];
    for (int i = 0; i < kStaleAnswersAtMost; ++i) {
      ::DWORD done = 0;
      if (Receive(scratch, sizeof scratch, &done, kStaleAnswerWaitMs, event) != TransferResult::kCompleted) {
        break;
      }
    }
    ::SetLastError(ERROR_SUCCESS);
  }

private:
  bool Usable(::DWORD direction) const {
    if (handle_ == INVALID_HANDLE_VALUE || (access_ & direction) == 0) {
      SetLastError(handle_ == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
      return false;
    }
    return true;
  }

  // A read into the file's own bytes, copied out when it completes (also
  // the part of a message that fitted).
  TransferResult Receive(void* buffer, ::DWORD capacity, ::DWORD* done, ::DWORD timeoutMs,
                         TransferEvent& event) {
    if (!TakeBytes(capacity)) {
      return TransferResult::kFailed;
    }
    const TransferResult result = Transfer(false, capacity, done, timeoutMs, event);
    const bool partMessage = result == TransferResult::kFailed && platform::GetLastError() == ERROR_MORE_DATA;
    if (result == TransferResult::kCompleted || partMessage) {
      std::memcpy(buffer, op_->bytes.data(), partMessage ? capacity : *done);
    }
    return result;
  }

  // Makes op_'s bytes the transfer's length. False (last error set) while a
  // given-up transfer still has them, or without the memory.
  bool TakeBytes(::DWORD length) {
    if (gaveUp_) {
      // A transfer is still with the driver: another one would race it.
      Failed(ERROR_IO_INCOMPLETE);
      return false;
    }
    try {
      op_->bytes.resize(length);
    } catch (...) {
      Failed(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    return true;
  }

  // One overlapped call on op_'s bytes, waited for on the event. On expiry
  // the call is cancelled and waited for a while longer before returning; a
  // call that finished in the meantime counts.
  TransferResult Transfer(bool write, ::DWORD length, ::DWORD* count, ::DWORD timeoutMs,
                          TransferEvent& event) {
    TransferEvent own;
    if (event.native() <= 0) {
      // An event without a kernel object (a test double's): one for this call.
      own = TransferEvent(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
      if (own.native() <= 0) {
        return Failed(::GetLastError());
      }
    }
    const HANDLE ev = reinterpret_cast<HANDLE>(event.native() > 0 ? event.native() : own.native());
    ResetEvent(ev);
    OVERLAPPED& ov = op_->ov;
    ov = OVERLAPPED{};
    ov.hEvent = ev;
    ::DWORD done = 0;
    if (calls_.Start(handle_, write, op_->bytes.data(), length, &ov)) {
      if (!calls_.Result(handle_, &ov, &done)) {
        return Failed(::GetLastError());
      }
      *count = done;
      return TransferResult::kCompleted;
    }
    const ::DWORD err = ::GetLastError();
    if (err != ERROR_IO_PENDING) {
      return Failed(err);
    }
    // A transfer that had to wait leaves no error behind: the pending code
    // would otherwise reach the error log of a later failure.
    ::SetLastError(ERROR_SUCCESS);
    NoteTransferWaiting(!write);
    const ::DWORD wait = calls_.Wait(ev, timeoutMs);
    if (wait == WAIT_OBJECT_0) {
      if (!calls_.Result(handle_, &ov, &done)) {
        return Failed(::GetLastError());
      }
      *count = done;
      return TransferResult::kCompleted;
    }
    const ::DWORD waitErr = wait == WAIT_TIMEOUT ? ERROR_TIMEOUT : ::GetLastError();
    calls_.Cancel(handle_, &ov);
    if (calls_.Wait(ev, kCancelWaitMs) != WAIT_OBJECT_0) {
      gaveUp_ = true;
      return Failed(ERROR_IO_INCOMPLETE);
    }
    if (!calls_.Result(handle_, &ov, &done)) {
      const ::DWORD err2 = ::GetLastError();
      if (err2 != ERROR_OPERATION_ABORTED) {
        return Failed(err2);
      }
      if (wait != WAIT_TIMEOUT) {
        return Failed(waitErr);
      }
      SetLastError(ERROR_SUCCESS);
      return TransferResult::kTimedOut;
    }
    // Finished just before the cancel: the packet went or came.
    *count = done;
    return TransferResult::kCompleted;
  }

  // Reads the rest of a message that did not fit; it is there already.
  bool DropRestOfMessage(TransferEvent& event) {
    char scratch[4096];
    for (;;) {
      ::DWORD n = 0;
      const TransferResult r = Receive(scratch, sizeof scratch, &n, INFINITE, event);
      if (r == TransferResult::kCompleted) {
        return true;
      }
      if (platform::GetLastError() != ERROR_MORE_DATA) {
        return false;
      }
    }
  }

  HANDLE handle_;
  ::DWORD access_;
  OverlappedKind kind_;
  OverlappedCalls& calls_;
  std::unique_ptr<InFlight> op_;
  // The driver kept op_'s transfer past the cancel; see kCancelWaitMs.
  bool gaveUp_ = false;
  bool answerMayBeLate_ = false;
};

} // namespace

OverlappedCalls& SystemOverlappedCalls() noexcept {
  return g_systemCalls;
}

std::unique_ptr<DeviceFile> MakeOverlappedFile(HANDLE handle, ::DWORD access, OverlappedKind kind,
                                               OverlappedCalls& calls) {
  auto file = std::make_unique<OverlappedFile>(handle, access, kind, calls);
  if (kind == OverlappedKind::kDevice && (access & GENERIC_READ) != 0) {
    file->DropStaleAnswers();
  }
  return file;
}

} // namespace platform
