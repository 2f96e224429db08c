#include "platform/module.h"

#include "platform/last_error.h"
#include "platform/module_path.h"

#include <vector>

#include <windows.h>

namespace platform {

namespace {

constexpr ::DWORD kLongestPath = 32768; // with the \\?\ prefix

} // namespace

HMODULE InstanceHandle() noexcept {
  return reinterpret_cast<HMODULE>(::GetModuleHandleA(nullptr));
}

bool SystemModulePath(HMODULE module, std::string* out) {
  if (module == kNoModule) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  const ::HMODULE native = module == kSelfModule ? nullptr : reinterpret_cast<::HMODULE>(module);
  std::vector<char> buf(kLongestPath);
  const ::DWORD n = ::GetModuleFileNameA(native, buf.data(), kLongestPath);
  if (n == 0) {
    return false;
  }
  if (n >= kLongestPath) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  out->assign(buf.data(), n);
  return true;
}

} // namespace platform
