#pragma once

#include "device/channel.h"
#include "device/conf.h"
#include "device/info.h"
#include "device/tqdv.h"

// A device handle: the command channel and what the library knows about the
// scanner behind it. Owned by the library's one handle slot.
struct TqDvHandle {
  TqDvHandle() noexcept { ResetForOpen(); }

  // The state of a just-opened handle: the record cleared and stamped with the
  // library's name and version, the configuration at its defaults, no query.
  void ResetForOpen() noexcept;

  TqCdChannel channel;
  TqStatus lastInquiryStatus = 0;
  TQ_DV_INFO info = {};
  CTqDvRv38Conf conf;
  bool infoValid = false;
  TqStatus lastStatus = 0;
};

// A handle is valid when it is not null and is the one in the slot.
bool TqDv_IsOpenHandle(TQDV_HANDLE handle) noexcept;

// The slot and the open count, for start-up and shut-down.
TQDV_HANDLE TqDv_SlotHandle() noexcept;
int TqDv_OpenCount() noexcept;
void TqDv_EmptySlot() noexcept;

// Clears the record and writes the library's name and version into it.
void TqDv_StampInfo(TQ_DV_INFO& info) noexcept;
