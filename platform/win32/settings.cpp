#include "platform/settings.h"
#include "platform/last_error.h"
#include "platform/own_file.h"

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
  return ::GetPrivateProfileIntA(section, key, defaultValue, fileName);
}

} // namespace platform
