#pragma once

#include "device/info.h"

#include <cstddef>
#include <string_view>

// One firmware image carried by the tool: its S-record text in place
// (read-only, not NUL-terminated).
struct FirmwareImage {
  const char* bytes = nullptr;
  std::size_t size = 0;

  bool present() const { return bytes != nullptr && size > 0; }
  std::string_view text() const { return {bytes, size}; }
};

// Image n (1: CPU program, 2: FPGA configuration) from resource 128 + n of
// type RT_HTML, looked up anew on every call. Absent (present() false) when
// n is not 1 or 2, or the resource is missing, empty or does not load.
FirmwareImage FindFirmwareImage(int n);

// True when the record's firmware n version differs from that of target row
// `row`, or, the versions being equal, its sum differs. Exact, case-sensitive
// comparison of the texts. A row or n out of range counts as differing.
bool FirmwareDiffersFromTarget(std::size_t row, const TQ_DV_INFO& info, int n);

// True when image n is present and the record's firmware n differs from every
// row of the target table.
bool FirmwareNeedsUpdate(const TQ_DV_INFO& info, int n);
