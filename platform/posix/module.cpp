#include "platform/module.h"

#include "platform/last_error.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

constexpr HMODULE kInstance = 0x00400000;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;

std::mutex g_mapLock;
std::map<HMODULE, std::string>& ModuleMap() {
  static std::map<HMODULE, std::string> map;
  return map;
}

bool ExecutablePath(std::string* out) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  out->assign(buf, static_cast<std::size_t>(n));
  return true;
}

} // namespace

HMODULE InstanceHandle() noexcept { return kInstance; }

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) noexcept {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto& map = ModuleMap();
    auto it = map.find(module == kSelfModule ? kInstance : module);
    if (it != map.end()) {
      path = it->second;
    }
  }
  if (path.empty()) {
    if (module != kSelfModule && module != kInstance) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    if (!ExecutablePath(&path)) {
      return 0;
    }
  }
  const std::size_t n = path.size() < size ? path.size() : size - 1;
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  if (n < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  }
  return static_cast<DWORD>(n);
}

void MapModulePath(HMODULE module, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mapLock);
  auto& map = ModuleMap();
  const HMODULE key = module == kSelfModule ? kInstance : module;
  if (path.empty()) {
    map.erase(key);
  } else {
    map[key] = path;
  }
}

} // namespace platform
