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
