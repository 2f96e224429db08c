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

std::string SystemDescription() {
  // GetVersionEx answers what the manifest claims; the kernel's own call
  // tells the version that runs.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get =
      ntdll != nullptr
          ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
          : nullptr;
  if (get == nullptr || get(&info) != 0) {
    return "Windows";
  }
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

} // namespace platform
