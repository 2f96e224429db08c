/*
 * Finds the program's own module handle and the file path of a loaded module.
 */
#include "platform/module.h"

#include "platform/last_error.h"
#include "platform/module_path.h"
#include "platform/win32/utf16.h"

#include <vector>

#include <windows.h>

namespace platform {

namespace {

constexpr ::DWORD kLongestPath = 32768; // with the \\?\ prefix

} // namespace

HMODULE InstanceHandle() noexcept {
  return reinterpret_cast<HMODULE>(::GetModuleHandleW(nullptr));
}

// In UTF-8, so that a folder named in any language survives.
bool SystemModulePath(HMODULE module, std::string* out) {
  if (module == kNoModule) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  // A null handle asks the system for the path of the program's own executable.
  const ::HMODULE native = module == kSelfModule ? nullptr : reinterpret_cast<::HMODULE>(module);
  std::vector<wchar_t> buf(kLongestPath);
  const ::DWORD n = ::GetModuleFileNameW(native, buf.data(), kLongestPath);
  if (n == 0) {
    return false;
  }
  // A path that does not fit is cut short and n equals the buffer's size, so it is refused, not
  // returned incomplete.
  if (n >= kLongestPath) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  *out = Utf16ToUtf8(std::wstring_view(buf.data(), n));
  return true;
}

} // namespace platform
