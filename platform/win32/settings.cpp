#include "platform/settings.h"
#include "platform/last_error.h"
#include "platform/own_file.h"
#include "platform/win32/utf16.h"

#include <windows.h>

namespace platform {

unsigned GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                               const char* fileName) noexcept {
  if (section == nullptr || key == nullptr || fileName == nullptr) {
    return static_cast<unsigned>(defaultValue);
  }
  {
    // The system would follow a link or read a device; only a regular file
    // is ours to read.
    const OwnFile file = OwnFile::OpenForReading(fileName);
    if (!file) {
      SetLastError(file.NotFound() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      return static_cast<unsigned>(defaultValue);
    }
  }
  try {
    return ::GetPrivateProfileIntW(Utf8ToUtf16(section).c_str(), Utf8ToUtf16(key).c_str(), defaultValue,
                                   Utf8ToUtf16(fileName).c_str());
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<unsigned>(defaultValue);
  }
}

} // namespace platform
