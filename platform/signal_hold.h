#pragma once

#include <functional>
#include <memory>

// Holding the signals that would end the program in the middle of work that
// must not be cut short.
namespace platform {

// While a hold lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT do not end the
// process and SIGPIPE is ignored, so writing to a closed pipe or terminal
// fails instead of killing. The first signal held is told once to `onHeld`,
// on a thread of the hold's own, never inside the signal handler. When the
// hold ends, the earlier actions come back and a held SIGINT, SIGHUP or
// SIGTERM is raised again, so the process ends as it was asked to; a held
// SIGQUIT is dropped (its only addition would be a core dump). SIGKILL and
// SIGSTOP cannot be held. One hold at a time: a second one made while the
// first lives holds nothing.
class SignalHold {
public:
  explicit SignalHold(std::function<void(int signal)> onHeld = {});
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // Whether this hold is the one in force.
  bool holding() const noexcept { return state_ != nullptr; }

private:
  struct State;
  std::unique_ptr<State> state_;
};

// "SIGINT", "SIGTERM", ... for the signals above; "signal" for any other.
const char* SignalName(int signal) noexcept;

} // namespace platform
