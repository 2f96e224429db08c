#include "app/cli/signal_ending.h"

#include <utility>

void SignalEnding::TellBy(std::function<void(int signal)> tell) {
  const std::lock_guard<std::mutex> hold(lock_);
  tell_ = std::move(tell);
}

void SignalEnding::Finish(const std::function<void()>& tell) {
  lock_.lock();
  // A signal that came before this ending but whose notice lags behind: its
  // ending is the one told.
  if (const int signal = notice_.pending(); signal != 0 && !told_ && tell_) {
    told_ = true;
    tell_(signal);
    platform::EndBySignal(signal);
  }
  told_ = true;
  tell_ = nullptr;
  tell();
  lock_.unlock();
}

void SignalEnding::OnSignal(int signal) {
  // Held while the ending is told and the program ends: nothing else tells.
  lock_.lock();
  if (!told_ && tell_) {
    told_ = true;
    tell_(signal);
  }
  // The notice ends the program by the signal once this returns; the lock
  // stays taken so that nothing is told after.
}
