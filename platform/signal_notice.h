#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The signals that would end the program, noticed for the whole of its life
// outside the work a SignalHold guards, so that the program can tell how it
// ended before it does.
namespace platform {

// While a notice lives, a signal whose default action ends the program and
// that comes while no SignalHold is in force does not end it at once: it is
// handed to `onSignal`, on a thread of the notice's own (never inside the
// handler), which tells the ending and returns; the program then ends by the
// signal (EndBySignal). A SignalHold begun meanwhile takes the signals over
// and hands them back when it ends; one that came just before the hold began
// is passed to the hold. A hold cannot begin while `onSignal` runs: nothing
// starts writing a scanner once the program is ending. Signals ignored when
// the notice began stay ignored; job control's stops and the program's own
// faults keep their actions. On Windows the console's events are noticed:
// Ctrl+C, Ctrl+Break, a closed console, logoff and shutdown.
class SignalNotice {
public:
  explicit SignalNotice(std::function<void(int signal)> onSignal);
  // The earlier actions come back.
  ~SignalNotice();
  SignalNotice(const SignalNotice&) = delete;
  SignalNotice& operator=(const SignalNotice&) = delete;

  // The first signal that came outside a hold and has not been handed to
  // `onSignal` yet (its thread may lag behind the program); 0 when none.
  int pending() const noexcept;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the parent sees of a process the signal ends: 128 + its number on
// POSIX, 0xC000013A on Windows.
std::uint32_t ExitStatusOfEnding(int signal) noexcept;

// Ends the process now as the signal's default action does: a shell sees
// 128 + its number on POSIX; on Windows the exit status is 0xC000013A.
[[noreturn]] void EndBySignal(int signal) noexcept;

} // namespace platform
