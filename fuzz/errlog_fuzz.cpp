// The error log with any file content: the first 4 bytes choose the size the
// log has before the line (up to 110,000 bytes, the rest of the input
// repeated to fill it), the next 2 how much of the rest is the text written.
// After the lines the file must end with one, and a file above 102,400 bytes
// before a line must have been cut to its tail.
#include "diag/errlog.h"
#include "fuzz/support/fuzz_folder.h"
#include "platform/module.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr platform::HMODULE kModule = 0x7e5f0000;
constexpr std::size_t kMaxSize = 110000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string exe = tq::fuzz::Folder() + "/errlog.exe";
  static const std::string log = tq::fuzz::Folder() + "/errlog.log";
  static const bool mapped = (platform::MapModulePath(kModule, exe), true);
  (void)mapped;
  if (size < 6) {
    return 0;
  }
  std::uint32_t wanted;
  std::memcpy(&wanted, data, sizeof wanted);
  wanted %= kMaxSize + 1;
  const std::size_t textLength = std::min<std::size_t>((data[4] | data[5] << 8), size - 6);
  const std::string text(reinterpret_cast<const char*>(data + 6), textLength);
  const std::uint8_t* fill = data + 6 + textLength;
  const std::size_t fillSize = size - 6 - textLength;

  std::string before;
  if (fillSize > 0) {
    before.reserve(wanted);
    while (before.size() < wanted) {
      before.append(reinterpret_cast<const char*>(fill), std::min(fillSize, wanted - before.size()));
    }
  }
  if (!tq::fuzz::WriteBytes(log, before.data(), before.size())) {
    std::abort();
  }

  // The text both as an argument and as the stamped text itself.
  ErrLog_Printf(kModule, "%s", text.c_str());
  // A log at the threshold goes over it with the first line; the second
  // line then trims it.
  const std::size_t middle = tq::fuzz::ReadBytes(log).size();
  ErrLog_PutStamped(kModule, text.c_str());
  const std::string after = tq::fuzz::ReadBytes(log);
  // Two stamped lines of at most 255 characters, CR LF each.
  if (after.size() < 4 || after.compare(after.size() - 2, 2, "\r\n") != 0) {
    std::abort();
  }
  if (before.size() <= 102400 && middle <= 102400) {
    if (after.size() > before.size() + 2 * 257 || after.compare(0, before.size(), before) != 0) {
      std::abort();
    }
  } else if (after.size() > 81920 + 255 + 2 * 257) {
    std::abort();
  }
  return 0;
}
