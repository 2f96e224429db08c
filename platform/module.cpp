/*
 * Answers file name queries from a map of overrides first and from the system second. Setting and
 * reading an override both take g_mapLock and go through MapKey, so kSelfModule and the instance
 * handle share one entry.
 */
#include "platform/module.h"

#include "platform/last_error.h"
#include "platform/module_path.h"

#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mapLock;
std::map<HMODULE, std::string>& ModuleMap() {
  static std::map<HMODULE, std::string> map;
  return map;
}

HMODULE MapKey(HMODULE module) noexcept {
  return module == kSelfModule ? InstanceHandle() : module;
}

} // namespace

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) noexcept {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  try {
    std::string path;
    {
      std::lock_guard<std::mutex> lock(g_mapLock);
      auto& map = ModuleMap();
      auto it = map.find(MapKey(module));
      if (it != map.end()) {
        path = it->second;
      }
    }
    // An empty path can only mean no mapping, because MapModulePath erases the entry instead of
    // storing an empty one.
    if (path.empty() && !SystemModulePath(module, &path)) {
      return 0;
    }
    // With size 4, a path of 3 characters fits whole; one of 10 is cut to 3 and also sets the
    // error.
    const std::size_t n = path.size() < size ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    if (n < path.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    return static_cast<DWORD>(n);
  } catch (...) {
    // An exception leaving this noexcept function would end the program.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

void MapModulePath(HMODULE module, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mapLock);
  auto& map = ModuleMap();
  const HMODULE key = MapKey(module);
  if (path.empty()) {
    map.erase(key);
  } else {
    map[key] = path;
  }
}

} // namespace platform
