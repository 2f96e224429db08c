#pragma once

#include "platform/context_slot.h"

#include <atomic>

class MessageBoxSink;
class UiBackend;

// The framework's share of a context: the UI backend in use and whoever
// draws message boxes (null: none, and the default answers).
struct FrameworkState {
  std::atomic<UiBackend*> backend{nullptr};
  std::atomic<MessageBoxSink*> sink{nullptr};
};

platform::ContextSlot<FrameworkState>& FrameworkSlot() noexcept;
