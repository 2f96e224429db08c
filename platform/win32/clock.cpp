/*
 * Serves ticks, sleeping and time from Win32 through one shared Clock object.
 */
#include "platform/system_clock.h"

#include <windows.h>

namespace platform {

namespace {

class SystemClockImpl final : public Clock {
public:
  // Wraps to 0 after about 49.7 days; unsigned subtraction still gives the right short intervals.
  DWORD TickCount() override { return static_cast<DWORD>(::GetTickCount()); }

  void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }

  std::uint64_t UtcMicroseconds() override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601.
    constexpr std::uint64_t kFrom1601To1970 = 116444736000000000ull;
    // Ten ticks past 1970 give 1 microsecond; an earlier time gives 0 instead of wrapping to a
    // huge value.
    return ticks > kFrom1601To1970 ? (ticks - kFrom1601To1970) / 10u : 0;
  }

  SYSTEMTIME LocalTime() override {
    ::SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // The platform's own SYSTEMTIME is a separate type, so the fields are copied one by one.
    SYSTEMTIME st{};
    st.wYear = now.wYear;
    st.wMonth = now.wMonth;
    st.wDayOfWeek = now.wDayOfWeek;
    st.wDay = now.wDay;
    st.wHour = now.wHour;
    st.wMinute = now.wMinute;
    st.wSecond = now.wSecond;
    st.wMilliseconds = now.wMilliseconds;
    return st;
  }
};

} // namespace

Clock& SystemClock() noexcept {
  static SystemClockImpl clock;
  return clock;
}

} // namespace platform
