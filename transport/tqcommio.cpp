/*
 * Keeps the transport's log module and vendor id in the current context's state: each is an atomic
 * loaded and stored by itself, with no order promised between them or towards other memory.
 */
#include "transport/tqcommio.h"

#include "transport/handle_table.h"
#include "transport/state.h"

void TqCommIo_Initialize(platform::HMODULE logModule) {
  tqcommio::TransportSlot().Current().logModule.store(logModule, std::memory_order_relaxed);
  tqcommio::ResetTableIfEmpty();
}

platform::HMODULE TqCommIo_LogModule() {
  return tqcommio::TransportSlot().Current().logModule.load(std::memory_order_relaxed);
}

void TqCommIo_SetVendorId(std::uint16_t vendorId) {
  tqcommio::TransportSlot().Current().vendorId.store(vendorId, std::memory_order_relaxed);
}

std::uint16_t TqCommIo_VendorId() {
  return tqcommio::TransportSlot().Current().vendorId.load(std::memory_order_relaxed);
}
