#include "platform/device_file.h"

#include "platform/device_pipe.h"
#include "platform/last_error.h"
#include "platform/win32/overlapped_file.h"
#include "platform/win32/utf16.h"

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

// The system's code of a failed open, kept for the log, so that support can
// tell a refused permission (access denied: no access) from a device that
// another program has open (sharing violation, busy). Only a pipe whose
// server is taken, the simulator's form of a held device, becomes busy.
::DWORD OpenError(::DWORD err) {
  return err == ERROR_PIPE_BUSY ? ERROR_BUSY : err;
}

// "\\.\pipe\<name>" leads to a simulated device's pipe when one is serving
// that name in the runtime folder, else to the pipe of that name.
std::string ResolvePath(const std::string& path) {
  if (!std::string_view(path).starts_with(kPipePrefix)) {
    return path;
  }
  LastErrorGuard keep;
  const std::string_view name = std::string_view(path).substr(kPipePrefix.size());
  const auto entry = VirtualEntryPath("pipe", name);
  if (!entry || GetFileAttributesW(Utf8ToUtf16(*entry).c_str()) == INVALID_FILE_ATTRIBUTES) {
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
  const std::wstring wide = Utf8ToUtf16(path);
  HANDLE h = CreateFileW(wide.c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PIPE_BUSY) {
    // A pipe server between two clients listens again shortly; a claimed
    // one stays busy.
    if (WaitNamedPipeW(wide.c_str(), 1000)) {
      h = CreateFileW(wide.c_str(), rights, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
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
        SetLastError(static_cast<DWORD>(OpenError(err)));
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
      std::unique_ptr<DeviceFile> file;
      try {
        file = MakeOverlappedFile(h, access, pipe ? OverlappedKind::kMessagePipe : OverlappedKind::kDevice);
      } catch (...) {
        CloseHandle(h);
        throw;
      }
      return file;
    } catch (...) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }

  TransferEvent CreateTransferEvent() override {
    // Manual reset: the overlapped call sets it, nothing clears it by waiting.
    const HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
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
