#include "platform/win32/environment.h"

#include "platform/win32/utf16.h"

#include <windows.h>

namespace platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wideName = Utf8ToUtf16(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const ::DWORD n =
        ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<::DWORD>(value.size()));
    if (n == 0) {
      return std::nullopt; // unset, or set to nothing
    }
    if (n < value.size()) {
      value.resize(n);
      return Utf16ToUtf8(value);
    }
    value.resize(n); // n counts the terminator when the buffer was short
  }
}

} // namespace platform
