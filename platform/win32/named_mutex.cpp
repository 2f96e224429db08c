#include "platform/named_mutex.h"
#include "platform/last_error.h"

#include <cstdlib>

#include <windows.h>

namespace platform {

NamedMutex NamedMutex::Create(std::string_view name) noexcept {
  try {
    const char* runtimeDir = std::getenv("TQ_RUNTIME_DIR");
    const std::string object = ObjectMutexName(name, runtimeDir != nullptr ? runtimeDir : "");
    // A name taken elsewhere still gives a handle, with ERROR_ALREADY_EXISTS
    // as the thread's last error: exactly what the callers look at.
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, object.c_str());
    if (mutex == nullptr) {
      return NamedMutex();
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      ::SetLastError(ERROR_SUCCESS);
    }
    return NamedMutex(reinterpret_cast<std::intptr_t>(mutex));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NamedMutex();
  }
}

void NamedMutex::Close() noexcept {
  if (handle_ != kNoHandle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
  }
}

} // namespace platform
