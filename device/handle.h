#pragma once

#include "device/channel.h"
#include "device/conf.h"
#include "device/info.h"
#include "device/tqdv.h"

// A device handle: the command channel and what the library knows about the
// scanner behind it. Owned by a TqDvConnection.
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

// How many handles are open in the current context (0 or 1).
int TqDv_OpenCount() noexcept;

// Clears the record and writes the library's name and version into it.
void TqDv_StampInfo(TQ_DV_INFO& info) noexcept;
