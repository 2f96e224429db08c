/*
 * Carries held signals from the end of a hold to the moment they take effect. Act does that,
 * whether called directly, by the destructor or before a move assignment replaces the state. A
 * null state means there is no signal.
 */
#include "platform/signal_hold.h"

#include "platform/signal_hold_system.h"
#include "platform/signal_notice.h"

namespace platform {

struct HeldSignal::State {
  std::vector<int> signals;
  std::function<void()> beforeActing;
};

HeldSignal::HeldSignal() noexcept = default;

HeldSignal::HeldSignal(std::vector<int> held, std::function<void()> beforeActing)
    : state_(std::make_unique<State>(State{std::move(held), std::move(beforeActing)})) {}

HeldSignal::HeldSignal(HeldSignal&& other) noexcept = default;

HeldSignal& HeldSignal::operator=(HeldSignal&& other) noexcept {
  if (this != &other) {
    Act();
    state_ = std::move(other.state_);
  }
  return *this;
}

HeldSignal::~HeldSignal() {
  Act();
}

int HeldSignal::signal() const noexcept {
  return state_ ? state_->signals.front() : 0;
}

std::uint32_t ExitStatusOfEnding(int signal) noexcept {
  return ExitStatusOfSignal(signal);
}

std::uint32_t HeldSignal::ExitStatus() const noexcept {
  return state_ ? ExitStatusOfSignal(signal()) : 0u;
}

void HeldSignal::Act() noexcept {
  // Emptied before anything acts, so a later call, the destructor's included, finds nothing and
  // cannot raise the signals twice.
  const std::unique_ptr<State> state = std::move(state_);
  if (!state) {
    return;
  }
  if (state->beforeActing) {
    state->beforeActing();
  }
  EndAsAsked(state->signals);
}

} // namespace platform
