#pragma once

#include "platform/signal_notice.h"

#include <functional>
#include <mutex>

// Who tells the console tool's ending when a signal comes outside the
// writing (which holds its signals and tells them itself): the program says
// at each stage how its ending is told then, and tells its own ending through
// Finish, so that exactly one ending is told whatever comes first.
class SignalEnding {
public:
  SignalEnding() : notice_([this](int signal) { OnSignal(signal); }) {}
  SignalEnding(const SignalEnding&) = delete;
  SignalEnding& operator=(const SignalEnding&) = delete;

  // From here on a signal's ending is told by `tell`; the program then ends
  // by the signal. Nothing: it ends without a word (before anything is told).
  void TellBy(std::function<void(int signal)> tell);
  // The program's own ending, told by `tell` unless a signal's was told
  // first (then this never returns). A signal that comes afterwards ends the
  // program by the signal, its ending already told.
  void Finish(const std::function<void()>& tell);

private:
  void OnSignal(int signal);

  std::mutex lock_;
  std::function<void(int)> tell_;
  bool told_ = false;
  // Last: it goes first, so its thread never sees the members above gone.
  platform::SignalNotice notice_;
};
