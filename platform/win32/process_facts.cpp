#include "platform/process_facts.h"

#include <windows.h>

namespace platform {

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

int UtcOffsetMinutes() noexcept {
  TIME_ZONE_INFORMATION zone{};
  const ::DWORD which = ::GetTimeZoneInformation(&zone);
  // The bias is what UTC is ahead of local time.
  long bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) {
    bias += zone.DaylightBias;
  } else if (which == TIME_ZONE_ID_STANDARD) {
    bias += zone.StandardBias;
  }
  return which == TIME_ZONE_ID_INVALID ? 0 : static_cast<int>(-bias);
}

} // namespace platform
