#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Holding the signals that would end the program in the middle of work that
// must not be cut short.
namespace platform {

// What a signal stands for, as a person would say it.
enum class SignalKind : std::uint8_t {
  Interrupt, // Ctrl+C
  Break,     // Ctrl+Break (Windows)
  Quit,      // Ctrl+\ (POSIX)
  Hangup,    // the terminal or console window was closed
  Terminate, // a request to end: kill, a service manager, logoff, shutdown
  Stop,      // Ctrl+Z, or a background program at its terminal (POSIX)
  Other,     // any other signal whose default action ends the program
};

SignalKind KindOf(int signal) noexcept;

// "SIGINT", "SIGUSR1", "SIGRTMIN+3", ... as the system names the signal;
// "signal" for a number it has no name for. On Windows a closed console is
// "SIGHUP" and Ctrl+Break "SIGBREAK".
std::string SignalName(int signal);

// A signal that came while a hold was in force, handed over when the hold
// ended. It takes effect (the process ends as the signal asks) when Act() is
// called or the object goes away, so that its owner can first tell how its
// work ended. Empty when nothing that ends the program came.
class HeldSignal {
public:
  HeldSignal() noexcept;
  ~HeldSignal();
  HeldSignal(HeldSignal&& other) noexcept;
  HeldSignal& operator=(HeldSignal&& other) noexcept;
  HeldSignal(const HeldSignal&) = delete;
  HeldSignal& operator=(const HeldSignal&) = delete;

  // The signal that ends the program (the first of several); 0 when none.
  int signal() const noexcept;
  explicit operator bool() const noexcept { return signal() != 0; }
  // What the parent sees: on POSIX the process ends by the signal, which a
  // shell reports as 128 + its number (130 for Ctrl+C); on Windows it exits
  // with 0xC000013A, as a console program ended by Ctrl+C does.
  std::uint32_t ExitStatus() const noexcept;

  // Lets the signal take effect now; returns only when nothing ended the
  // process (no signal, or an action of the program's own took it).
  void Act() noexcept;

private:
  friend class SignalHold;
  struct State;
  // `held` in the order they act (not empty); `beforeActing` puts back
  // what waited for them.
  HeldSignal(std::vector<int> held, std::function<void()> beforeActing);

  std::unique_ptr<State> state_;
};

// While a hold lives, every asynchronous signal whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals, ... whatever the system defines with that default) does not end
// it, and SIGPIPE is ignored, so writing to a closed pipe or terminal fails
// instead of killing. Job control's stops (SIGTSTP, SIGTTIN, SIGTTOU) are held
// as well and act when the hold ends, before what it hands back: the program
// stops there and goes on when continued. A signal ignored when the hold begins
// stays ignored (it is neither held nor told); the program's own faults
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) keep their
// action, while SIGSEGV, SIGBUS and SIGABRT sent by another process are held;
// SIGKILL and SIGSTOP cannot be held. The first signal held is told once to
// `onHeld`, on a thread of the hold's own, never inside the signal handler.
// When the hold ends the earlier actions come back and the held signals are
// handed over as a HeldSignal, which raises them again (SIGINT, SIGHUP and
// SIGTERM first): the process ends as it was asked to. A held SIGQUIT is
// dropped (its only addition would be a core dump). One hold at a time: a
// second one made while the first lives holds nothing. On Windows the
// console's events are held: Ctrl+C, Ctrl+Break, a closed console, logoff
// and shutdown.
class SignalHold {
public:
  explicit SignalHold(std::function<void(int signal)> onHeld = {});
  // Ends the hold if End() has not, and lets a held signal take effect at once.
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Whether this hold is the one in force.
  bool holding() const noexcept { return state_ != nullptr; }

  // Ends the hold now: from here on the signals act as usual. What was held
  // meanwhile is handed back, to take effect when the caller is done (until
  // then SIGPIPE stays ignored, so telling the ending cannot end the program
  // another way).
  HeldSignal End() noexcept;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace platform
