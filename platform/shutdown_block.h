#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Holding off the end of the user's session (shutdown, restart, logoff) while
// work runs that must not be cut short.
namespace platform {

// On Windows, while it lives, a hidden top-level window of its own, run by a
// thread of its own, answers the session's end query (WM_QUERYENDSESSION)
// with "not now", and the system's list of what keeps it from ending shows
// `title` with `reason` (ShutdownBlockReasonCreate); `onRefused` is called,
// on that thread, each time it answers so. A console program learns of the
// session's end only this way once it has loaded the window library.
// Elsewhere it holds nothing: the login manager's inhibitor lock
// (SleepInhibitor) keeps shutdown away there.
class ShutdownBlock {
public:
  ShutdownBlock(const std::string& title, const std::string& reason, std::function<void()> onRefused = {});
  ~ShutdownBlock();
  ShutdownBlock(const ShutdownBlock&) = delete;
  ShutdownBlock& operator=(const ShutdownBlock&) = delete;

  // The window that answers (an HWND); 0 when there is none.
  std::intptr_t window() const noexcept;
  // Why nothing holds off the end of the session (no window could be made);
  // empty while the window answers.
  const std::string& failure() const noexcept { return failure_; }

private:
  struct State;
  std::unique_ptr<State> state_;
  std::string failure_;
};

} // namespace platform
