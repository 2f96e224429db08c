#include "platform/system_clock.h"

#include <windows.h>

namespace platform {

namespace {

class SystemClockImpl final : public Clock {
public:
  DWORD TickCount() override { return static_cast<DWORD>(::GetTickCount()); }

  void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }

  SYSTEMTIME LocalTime() override {
    ::SYSTEMTIME now{};
    ::GetLocalTime(&now);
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
