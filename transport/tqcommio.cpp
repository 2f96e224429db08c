#include "transport/tqcommio.h"

#include "transport/handle_table.h"

namespace {

// Off until start-up hands over the module.
platform::HMODULE g_logModule = platform::kNoModule;

} // namespace

void TqCommIo_Initialize(platform::HMODULE logModule) {
  g_logModule = logModule;
  tqcommio::ResetTableIfEmpty();
}

platform::HMODULE TqCommIo_LogModule() {
  return g_logModule;
}
