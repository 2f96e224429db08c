#pragma once

#include "platform/types.h"

#include <cstdint>

// Time, through one seam: the tick count, sleeping and the local time. Tests
// install a virtual clock (platform/fake/virtual_clock.h) and advance it
// instead of sleeping.
namespace platform {

struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps like the Windows tick count.
  virtual DWORD TickCount() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
  virtual SYSTEMTIME LocalTime() = 0;
  // Microseconds since 1970-01-01 UTC: the system's unless a clock says otherwise.
  virtual std::uint64_t UtcMicroseconds();
};

// The clock in use: the system's unless a test installed another.
Clock& CurrentClock() noexcept;
// Installs a clock (nullptr restores the system clock); returns the previous one.
Clock* InstallClock(Clock* clock) noexcept;

DWORD GetTickCount() noexcept;
void Sleep(DWORD milliseconds) noexcept;
void GetLocalTime(SYSTEMTIME* time) noexcept;
std::uint64_t UtcMicroseconds() noexcept;

} // namespace platform
