/*
 * Keeps track of which backend is current and routes session holds and news to it. BackendScope
 * swaps the backend and the message-box sink in together and puts both back at its end; the free
 * functions look the backend up at each call and cope with there being none.
 */
#include "framework/backend.h"

#include "framework/cdialog.h"
#include "framework/state.h"
#include "platform/shutdown_block.h"

namespace {

// Ties the block to the hold's lifetime: destroying the hold destroys the block.
class ProcessSessionEndHold final : public SessionEndHold {
public:
  ProcessSessionEndHold(const std::string& title, const std::string& reason, std::function<void()> onRefused)
      : block_(title, reason, std::move(onRefused)) {}
  std::string failure() const override { return block_.failure(); }

private:
  platform::ShutdownBlock block_;
};

} // namespace

// The acquire load pairs with the release in BackendScope, so another thread that sees the pointer
// also sees the backend set up before it.
UiBackend* CurrentBackend() noexcept {
  return FrameworkSlot().Current().backend.load(std::memory_order_acquire);
}

BackendScope::BackendScope(UiBackend& backend) noexcept
    : previous_(FrameworkSlot().Current().backend.exchange(&backend, std::memory_order_acq_rel)),
      previousSink_(InstallMessageBoxSink(&backend)) {}

// Undone in reverse order of the constructor. Nested scopes must end innermost first, or an outer
// backend's pointer would be restored after its scope ended.
BackendScope::~BackendScope() {
  InstallMessageBoxSink(previousSink_);
  FrameworkSlot().Current().backend.store(previous_, std::memory_order_release);
}

std::unique_ptr<SessionEndHold> UiBackend::HoldSessionEnd(CDialog&, const std::string& title,
                                                          const std::string& reason,
                                                          std::function<void()> onRefused) {
  return std::make_unique<ProcessSessionEndHold>(title, reason, std::move(onRefused));
}

std::unique_ptr<SessionEndHold> HoldSessionEnd(CDialog& dlg, const std::string& title,
                                               const std::string& reason, std::function<void()> onRefused) {
  if (UiBackend* backend = CurrentBackend()) {
    return backend->HoldSessionEnd(dlg, title, reason, std::move(onRefused));
  }
  return std::make_unique<ProcessSessionEndHold>(title, reason, std::move(onRefused));
}

// The backend is looked up inside the call, so the one current at delivery gets the news; with
// none, it is dropped.
void Tell(CDialog& dlg, const tq::News& news) {
  dlg.Call([&] {
    if (UiBackend* backend = CurrentBackend()) {
      backend->Told(dlg, news);
    }
  });
}
