/*
 * Sets up and tears down the state the device layer shares: its log module and its handle slot.
 */
#include "device/library.h"

#include "device/handle.h"
#include "device/log_module.h"
#include "device/tqdv.h"

void TqDv_Initialize(platform::HMODULE logModule) noexcept {
  TqDv_SetLogModule(logModule);
  // While a handle is open, a repeated call changes only the log module.
  if (TqDv_OpenCount() == 0) {
    TqDv_EmptySlot();
  }
}

void TqDv_Terminate() noexcept {
  TqDv_SetLogModule(0);
  if (TQDV_HANDLE left = TqDv_SlotHandle(); left != nullptr) {
    TqDv_Close(left);
    TqDv_EmptySlot();
  }
}
