// The settings-file reader with any file: it must neither crash nor read past
// the file, and give the default when the key is absent.
#include "fuzz/support/fuzz_folder.h"
#include "platform/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string ini = tq::fuzz::Folder() + "/settings.ini";
  if (!tq::fuzz::WriteBytes(ini, data, size)) {
    std::abort();
  }
  const unsigned value = platform::GetPrivateProfileIntA("ErrorLog", "Enable", 7, ini.c_str());
  // Without the key anywhere, nothing but the default can come back.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('=') == std::string::npos && value != 7) {
    std::abort();
  }
  (void)platform::GetPrivateProfileIntA("", "", -1, ini.c_str());
  return 0;
}
