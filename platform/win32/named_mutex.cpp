#include "platform/named_mutex.h"
#include "platform/last_error.h"
#include "platform/win32/environment.h"
#include "platform/win32/utf16.h"

#include <windows.h>

namespace platform {

NamedMutex NamedMutex::Create(std::string_view name) noexcept {
  try {
    const std::string object = ObjectMutexName(name, EnvironmentValue("TQ_RUNTIME_DIR").value_or(""));
    // Owned by the creating thread, as the family's programs make their
    // marks; nobody waits on them. A name taken elsewhere still gives a
    // handle (ownership not asked for then), with ERROR_ALREADY_EXISTS as the
    // thread's last error: exactly what the callers look at.
    const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, Utf8ToUtf16(object).c_str());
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
