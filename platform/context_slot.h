#pragma once

#include <atomic>

// Where a layer finds its share of the process's context. Each layer keeps its
// own state type (no lower layer knows a higher one's); a context owns one of
// each and makes them current for its lifetime. Without a context, a layer's
// default state serves, as a library's default context does.
namespace platform {

template <class State> class ContextSlot {
public:
  State& Current() noexcept {
    State* state = current_.load(std::memory_order_acquire);
    return state != nullptr ? *state : default_;
  }
  // Makes `state` current (nullptr: the default state); returns the one that
  // was current before (nullptr for the default).
  State* Exchange(State* state) noexcept { return current_.exchange(state, std::memory_order_acq_rel); }

private:
  State default_{};
  std::atomic<State*> current_{nullptr};
};

// Makes a layer's state current for the scope's lifetime.
template <class State> class CurrentStateScope {
public:
  CurrentStateScope(ContextSlot<State>& slot, State& state) noexcept
      : slot_(slot), previous_(slot.Exchange(&state)) {}
  ~CurrentStateScope() { slot_.Exchange(previous_); }
  CurrentStateScope(const CurrentStateScope&) = delete;
  CurrentStateScope& operator=(const CurrentStateScope&) = delete;

private:
  ContextSlot<State>& slot_;
  State* previous_;
};

} // namespace platform
