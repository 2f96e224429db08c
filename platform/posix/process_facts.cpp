/*
 * Reports the process id, the local UTC offset and a one-line system description, with 0 and
 * "unknown" standing in for a failed offset or description.
 */
#include "platform/process_facts.h"

#include <ctime>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

int UtcOffsetMinutes() noexcept {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) {
    return 0;
  }
  // tm_gmtoff is in seconds east of UTC: 19800 gives 330, -12600 gives -210.
  return static_cast<int>(local.tm_gmtoff / 60);
}

std::string SystemDescription() {
  struct utsname name {};
  if (::uname(&name) != 0) {
    return "unknown";
  }
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

} // namespace platform
