/*
 * Makes a fresh state for each layer current while the Context lives, and lets start-up code
 * replace the defaults. The Use setters keep only an address, so a clock, backend or resource set
 * must outlive its use.
 */
#include "app/context.h"

#include "framework/backend.h"
#include "transport/handle_table.h"

Context::Context() noexcept
    : platform_(platform::PlatformSlot()), framework_(FrameworkSlot()), resources_(ResourceSlot()),
      diag_(DiagSlot()), transport_(tqcommio::TransportSlot()), device_(TqDvSlot()) {}

Context::~Context() {
  // Still current here: the members' scopes end after this body.
  tqcommio::FreeAllRecords();
}

void Context::SetLogModule(platform::HMODULE module) noexcept {
  // The handle is a plain value with no object published behind it, so relaxed order does; the
  // pointers below need release.
  transport_.state.logModule.store(module, std::memory_order_relaxed);
  device_.state.logModule.store(module, std::memory_order_relaxed);
}

void Context::UseClock(platform::Clock& clock) noexcept {
  platform_.state.clock.store(&clock, std::memory_order_release);
}

void Context::UseDevices(platform::DeviceBackend& devices) noexcept {
  platform_.state.devices.store(&devices, std::memory_order_release);
}

void Context::UseUi(UiBackend& backend) noexcept {
  framework_.state.backend.store(&backend, std::memory_order_release);
  framework_.state.sink.store(&backend, std::memory_order_release);
}

void Context::UseResources(const ResourceSet& set) noexcept {
  resources_.state.installed.store(&set, std::memory_order_release);
}
