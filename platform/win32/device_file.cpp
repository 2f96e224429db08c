#include "platform/device_file.h"

#include "platform/device_pipe.h"
#include "platform/last_error.h"

#include <string_view>

#include <windows.h>

namespace platform {

void TransferEvent::Close() noexcept {
  if (native_ > 0) {
    CloseHandle(reinterpret_cast<HANDLE>(native_));
  }
  native_ = kNone;
}

namespace {

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// Errors of an open file's transfers, as the other systems report them.
DWORD TransferError(unsigned long err) {
  switch (err) {
  case ERROR_NO_DATA:            // the server is closing its end
  case ERROR_PIPE_NOT_CONNECTED: // the server has closed it
    return ERROR_BROKEN_PIPE;
  default:
    return static_cast<DWORD>(err);
  }
}

TransferResult Failed(unsigned long err) {
  SetLastError(TransferError(err));
  return TransferResult::kFailed;
}

class Win32DeviceFile final : public DeviceFile {
public:
  Win32DeviceFile(HANDLE handle, DWORD access, bool messagePipe)
      : handle_(handle), access_(access), messagePipe_(messagePipe) {}
  ~Win32DeviceFile() override { Close(); }
  Win32DeviceFile(const Win32DeviceFile&) = delete;
  Win32DeviceFile& operator=(const Win32DeviceFile&) = delete;

  TransferResult Write(const void* data, DWORD length, DWORD* written, DWORD timeoutMs,
                       TransferEvent& event) override {
    *written = 0;
    if (!Usable(GENERIC_WRITE)) {
      return TransferResult::kFailed;
    }
    return Transfer([&](OVERLAPPED* ov) { return WriteFile(handle_, data, length, nullptr, ov); }, false,
                    written, timeoutMs, event);
  }

  TransferResult Read(void* buffer, DWORD capacity, DWORD* read, DWORD timeoutMs,
                      TransferEvent& event) override {
    *read = 0;
    if (!Usable(GENERIC_READ)) {
      return TransferResult::kFailed;
    }
    const TransferResult result =
        Transfer([&](OVERLAPPED* ov) { return ReadFile(handle_, buffer, capacity, nullptr, ov); }, true, read,
                 timeoutMs, event);
    if (result == TransferResult::kFailed && messagePipe_ && platform::GetLastError() == ERROR_MORE_DATA) {
      // A message longer than the buffer: the caller gets what fits and the
      // rest is dropped, so the next read starts with the next message.
      if (!DropRestOfMessage(event)) {
        return TransferResult::kFailed;
      }
      *read = capacity;
      ::SetLastError(ERROR_SUCCESS);
      return TransferResult::kCompleted;
    }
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

private:
  bool Usable(DWORD direction) const {
    if (handle_ == INVALID_HANDLE_VALUE || (access_ & direction) == 0) {
      SetLastError(handle_ == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
      return false;
    }
    return true;
  }

  // One overlapped call, waited for on the event. On expiry the call is
  // cancelled and waited for before returning, so that nothing more touches
  // the caller's buffer; a call that finished in the meantime counts.
  template <typename Start>
  TransferResult Transfer(Start start, bool read, DWORD* count, DWORD timeoutMs, TransferEvent& event) {
    TransferEvent own;
    if (event.native() <= 0) {
      // An event without a kernel object (a test double's): one for this call.
      own = TransferEvent(reinterpret_cast<std::intptr_t>(CreateEventA(nullptr, TRUE, FALSE, nullptr)));
      if (own.native() <= 0) {
        SetLastError(static_cast<DWORD>(::GetLastError()));
        return TransferResult::kFailed;
      }
    }
    const HANDLE ev = reinterpret_cast<HANDLE>(event.native() > 0 ? event.native() : own.native());
    ResetEvent(ev);
    OVERLAPPED ov{};
    ov.hEvent = ev;
    unsigned long done = 0;
    if (!start(&ov)) {
      const unsigned long err = ::GetLastError();
      if (err != ERROR_IO_PENDING) {
        return Failed(err);
      }
      // A transfer that had to wait leaves no error behind: the pending
      // code would otherwise reach the error log of a later failure.
      ::SetLastError(ERROR_SUCCESS);
      NoteTransferWaiting(read);
      const unsigned long wait = WaitForSingleObject(ev, timeoutMs);
      if (wait != WAIT_OBJECT_0) {
        const unsigned long waitErr = wait == WAIT_TIMEOUT ? ERROR_TIMEOUT : ::GetLastError();
        CancelIo(handle_);
        if (!GetOverlappedResult(handle_, &ov, &done, TRUE)) {
          const unsigned long err2 = ::GetLastError();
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
      } else if (!GetOverlappedResult(handle_, &ov, &done, FALSE)) {
        return Failed(::GetLastError());
      }
    } else if (!GetOverlappedResult(handle_, &ov, &done, FALSE)) {
      return Failed(::GetLastError());
    }
    *count = static_cast<DWORD>(done);
    return TransferResult::kCompleted;
  }

  // Reads the rest of a message that did not fit; it is there already.
  bool DropRestOfMessage(TransferEvent& event) {
    char scratch[4096];
    for (;;) {
      DWORD n = 0;
      const TransferResult r =
          Transfer([&](OVERLAPPED* ov) { return ReadFile(handle_, scratch, sizeof scratch, nullptr, ov); },
                   true, &n, INFINITE, event);
      if (r == TransferResult::kCompleted) {
        return true;
      }
      if (platform::GetLastError() != ERROR_MORE_DATA) {
        return false;
      }
    }
  }

  HANDLE handle_;
  DWORD access_;
  bool messagePipe_;
};

// "\\.\pipe\<name>" leads to a simulated device's pipe when one is serving
// that name in the runtime folder, else to the pipe of that name.
std::string ResolvePath(const std::string& path) {
  if (!std::string_view(path).starts_with(kPipePrefix)) {
    return path;
  }
  LastErrorGuard keep;
  const std::string_view name = std::string_view(path).substr(kPipePrefix.size());
  const auto entry = VirtualEntryPath("pipe", name);
  if (!entry || GetFileAttributesA(entry->c_str()) == INVALID_FILE_ATTRIBUTES) {
    return path;
  }
  const auto pipe = VirtualPipeName("pipe", name);
  return pipe && IsPipePresent(*pipe) ? *pipe : path;
}

HANDLE OpenHandle(const std::string& path, DWORD access) {
  // A pipe is switched to message reads, which needs write-attribute access
  // even when it is opened only for reading.
  const unsigned long rights =
      access | (std::string_view(path).starts_with(kPipePrefix) ? FILE_WRITE_ATTRIBUTES : 0);
  HANDLE h = CreateFileA(path.c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY) {
    // A pipe server between two clients listens again shortly; a claimed
    // one stays busy.
    if (WaitNamedPipeA(path.c_str(), 1000)) {
      h = CreateFileA(path.c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
      ::SetLastError(ERROR_PIPE_BUSY);
    }
  }
  return h;
}

class SystemBackend final : public DeviceBackend {
public:
  std::unique_ptr<DeviceFile> Open(const std::string& path, DWORD access) override {
    if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    try {
      const HANDLE h = OpenHandle(ResolvePath(path), access);
      if (h == INVALID_HANDLE_VALUE) {
        const unsigned long err = ::GetLastError();
        // A busy pipe is a device that another program has.
        SetLastError(err == ERROR_PIPE_BUSY ? ERROR_SHARING_VIOLATION : static_cast<DWORD>(err));
        return nullptr;
      }
      const bool pipe = GetFileType(h) == FILE_TYPE_PIPE;
      if (pipe) {
        unsigned long mode = PIPE_READMODE_MESSAGE;
        if (!SetNamedPipeHandleState(h, &mode, nullptr, nullptr)) {
          SetLastError(static_cast<DWORD>(::GetLastError()));
          CloseHandle(h);
          return nullptr;
        }
      }
      try {
        return std::make_unique<Win32DeviceFile>(h, access, pipe);
      } catch (...) {
        CloseHandle(h);
        throw;
      }
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }

  TransferEvent CreateTransferEvent() override {
    // Manual reset: the overlapped call sets it, nothing clears it by waiting.
    const HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (ev == nullptr) {
      SetLastError(static_cast<DWORD>(::GetLastError()));
      return TransferEvent();
    }
    return TransferEvent(reinterpret_cast<std::intptr_t>(ev));
  }
};

SystemBackend g_systemBackend;

} // namespace

DeviceBackend& SystemDeviceBackend() noexcept {
  return g_systemBackend;
}

} // namespace platform
