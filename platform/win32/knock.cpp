#include "platform/knock.h"

#include "platform/named_mutex.h"

#include <cstdlib>
#include <string>
#include <thread>

#include <windows.h>

namespace platform {

namespace {

// An auto-reset event beside the program's mutex, kept apart per runtime
// folder in the same way.
std::string EventName(std::string_view name) {
  const char* runtimeDir = std::getenv("TQ_RUNTIME_DIR");
  return ObjectMutexName(std::string(name) + " knock", runtimeDir != nullptr ? runtimeDir : "");
}

} // namespace

struct KnockListener::Impl {
  HANDLE event = nullptr;
  HANDLE stop = nullptr;
  std::function<void()> heard;
  std::thread thread;

  void Serve() {
    const HANDLE waits[2] = {stop, event};
    while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      heard();
    }
  }

  ~Impl() {
    for (HANDLE handle : {event, stop}) {
      if (handle != nullptr) {
        ::CloseHandle(handle);
      }
    }
  }
};

KnockListener::KnockListener(std::string_view name, std::function<void()> heard) {
  auto impl = std::make_unique<Impl>();
  impl->heard = std::move(heard);
  impl->event = ::CreateEventA(nullptr, FALSE, FALSE, EventName(name).c_str());
  impl->stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (impl->event == nullptr || impl->stop == nullptr) {
    return;
  }
  Impl* serving = impl.get();
  impl->thread = std::thread([serving] { serving->Serve(); });
  impl_ = std::move(impl);
}

KnockListener::~KnockListener() {
  if (impl_) {
    ::SetEvent(impl_->stop);
    impl_->thread.join();
  }
}

bool KnockListener::listening() const noexcept {
  return impl_ != nullptr;
}

bool Knock(std::string_view name) noexcept {
  try {
    const HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName(name).c_str());
    if (event == nullptr) {
      return false;
    }
    // The system lets a program take the foreground only when the one in
    // front allows it; this one was just started by the user.
    ::AllowSetForegroundWindow(ASFW_ANY);
    const bool knocked = ::SetEvent(event) != 0;
    ::CloseHandle(event);
    return knocked;
  } catch (...) {
    return false;
  }
}

} // namespace platform
