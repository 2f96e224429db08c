/*
 * Implements Clock on the system's clocks: the monotonic one for tick counts, which setting the
 * date does not move, and the real-time one for UTC and local time. The object has no state, so
 * one instance serves all callers.
 */
#include "platform/system_clock.h"

#include <ctime>
#include <time.h>

namespace platform {

namespace {

class SystemClockImpl final : public Clock {
public:
  DWORD TickCount() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Only the low bits are kept: a 32-bit count starts again from 0 after about 49.7 days, so
    // ticks are to be compared by unsigned difference.
    return static_cast<DWORD>(ms);
  }

  void Sleep(DWORD milliseconds) override {
    // 1500 ms becomes 1 s and 500000000 ns, as nanosleep wants less than a full second in the
    // second field.
    timespec req{static_cast<time_t>(milliseconds / 1000u),
                 static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in req, which the next round
    // sleeps.
    while (::nanosleep(&req, &req) != 0) {
    }
  }

  std::uint64_t UtcMicroseconds() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
  }

  SYSTEMTIME LocalTime() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, while SYSTEMTIME has the full year and months
    // from 1.
    st.wYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    st.wMonth = static_cast<std::uint16_t>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    st.wDay = static_cast<std::uint16_t>(tm.tm_mday);
    st.wHour = static_cast<std::uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<std::uint16_t>(tm.tm_min);
    st.wSecond = static_cast<std::uint16_t>(tm.tm_sec);
    st.wMilliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000L);
    return st;
  }
};

} // namespace

Clock& SystemClock() noexcept {
  static SystemClockImpl clock;
  return clock;
}

} // namespace platform
