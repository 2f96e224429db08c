#include "transport/in_use_mutex.h"

#include "platform/last_error.h"
#include "transport/device_types.h"

#include <algorithm>

namespace tqcommio {

namespace {

// The dummy device (type -2) has no model row; its model mutex is
// "TqIoComm[DummyDevice]".
constexpr std::string_view kDummyModelText = "DummyDevice";

// Like CreateMutexA owned: fails when the name is taken, closing the handle just made.
bool CreateOwned(const std::string& name, platform::NamedMutex& into) {
  into = platform::NamedMutex::Create(name);
  if (!into) {
    return false;
  }
  if (platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
    into.Close();
    return false;
  }
  return true;
}

} // namespace

std::string InUseMutexName(std::string_view text) {
  std::string name = "TqIoComm[";
  name.append(text);
  name += ']';
  std::replace(name.begin(), name.end(), '\\', '@');
  return name;
}

std::string_view ModelMutexText(std::int32_t deviceType) {
  if (deviceType >= kFirstType && deviceType <= kLastType) {
    return kModelTable[deviceType];
  }
  return kDummyModelText;
}

bool CreateInUseMutexes(TqCommIoRecord& record) noexcept {
  try {
    if (!CreateOwned(InUseMutexName(record.devicePath), record.pathMutex)) {
      return false;
    }
    if (!CreateOwned(InUseMutexName(ModelMutexText(record.deviceType)), record.modelMutex)) {
      record.pathMutex.Close();
      return false;
    }
    return true;
  } catch (...) {
    record.pathMutex.Close();
    record.modelMutex.Close();
    return false;
  }
}

} // namespace tqcommio
