/*
 * Turns a status code into a name kept in a buffer of the current context. LookupStatusName builds
 * the name of a scanner answer from the code itself and searches the catalogue for other codes;
 * either way StoreName overwrites the buffer. StatusNameBuffer hands out that same buffer, so a
 * lookup has to come first and the next one replaces its text. The slot behind it also carries the
 * error log's state.
 */
#include "diag/status.h"

#include "diag/state.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct StatusRow {
  TqStatus code;
  std::string_view name;
};

// The catalogue, in its fixed order: a code that appears twice is named by its
// first row.
constexpr std::array<StatusRow, 43> kStatusTable = {{
    {TQDV_STS_SUCCESS, "TQDV_STS_SUCCESS"},
    {TQDV_STS_EXECUTE_ERR, "TQDV_STS_EXECUTE_ERR"},
    {TQDV_STS_CREATE_EVENT_ERR, "TQDV_STS_CREATE_EVENT_ERR"},
    {TQDV_STS_WAIT_TIMEOUT, "TQDV_STS_WAIT_TIMEOUT"},
    {TQDV_STS_HANDLE_ERR, "TQDV_STS_HANDLE_ERR"},
    {TQDV_STS_MEM_ALLOC_ERR, "TQDV_STS_MEM_ALLOC_ERR"},
    {TQDV_STS_PARAM_ERR, "TQDV_STS_PARAM_ERR"},
    {TQDV_STS_PARAM_ERR_SCANNINGSIDE, "TQDV_STS_PARAM_ERR_SCANNINGSIDE"},
    {TQDV_STS_PARAM_ERR_SCAN_CTRL, "TQDV_STS_PARAM_ERR_SCAN_CTRL"},
    {TQDV_STS_PARAM_ERR_FORMLENGTH_MAX, "TQDV_STS_PARAM_ERR_FORMLENGTH_MAX"},
    {TQDV_STS_PARAM_ERR_FORMLENGTH_MIN, "TQDV_STS_PARAM_ERR_FORMLENGTH_MIN"},
    {TQDV_STS_PARAM_ERR_CIS_LIGHT, "TQDV_STS_PARAM_ERR_CIS_LIGHT"},
    {TQDV_STS_PARAM_ERR_CIS_LIGHT_F, "TQDV_STS_PARAM_ERR_CIS_LIGHT_F"},
    {TQDV_STS_PARAM_ERR_CIS_LIGHT_B, "TQDV_STS_PARAM_ERR_CIS_LIGHT_B"},
    {TQDV_STS_PARAM_ERR_RESOLUTION, "TQDV_STS_PARAM_ERR_RESOLUTION"},
    {TQDV_STS_CIS_BASE_DATA_ERR, "TQDV_STS_CIS_BASE_DATA_ERR"},
    {TQDV_STS_NO_DATA, "TQDV_STS_NO_DATA"},
    {TQDV_STS_ROTATION_ERR, "TQDV_STS_ROTATION_ERR"},
    {TQDV_STS_FILE_SAVE_ERR, "TQDV_STS_FILE_SAVE_ERR"},
    {TQDV_STS_DV_IMAGE_ERR, "TQDV_STS_DV_IMAGE_ERR"},
    {TQDV_STS_NO_IMAGE, "TQDV_STS_NO_IMAGE"},
    {TQDV_STS_OVER_LENGTH_IMAGE, "TQDV_STS_OVER_LENGTH_IMAGE"},
    {TQDV_STS_DIFF_IMAGE_WIDTH, "TQDV_STS_DIFF_IMAGE_WIDTH"},
    {TQDV_STS_DIFF_IMAGE_HEIGHT, "TQDV_STS_DIFF_IMAGE_HEIGHT"},
    {TQDV_STS_RECVED_NAK_CMD, "TQDV_STS_RECVED_NAK_CMD"},
    {TQDV_STS_RECVED_NAK_PRM, "TQDV_STS_RECVED_NAK_PRM"},
    {TQDV_STS_RECVED_NAK_NON, "TQDV_STS_RECVED_NAK_NON"},
    {TQDV_STS_RECVED_NAK_UNKNOWN, "TQDV_STS_RECVED_NAK_UNKNOWN"},
    {TQDV_STS_RECV_ACK_TIMEOUT, "TQDV_STS_RECV_ACK_TIMEOUT"},
    {TQDV_STS_RECV_RES_TIMEOUT, "TQDV_STS_RECV_RES_TIMEOUT"},
    {TQDV_STS_DIFF_ACK_CMD, "TQDV_STS_DIFF_ACK_CMD"},
    {TQDV_STS_DIFF_RES_CMD, "TQDV_STS_DIFF_RES_CMD"},
    {TQDV_STS_SHORT_RESPONSE_ERR, "TQDV_STS_SHORT_RESPONSE_ERR"},
    {TQDV_STS_RESPONSE_FORMAT_ERR, "TQDV_STS_RESPONSE_FORMAT_ERR"},
    {TQDV_STS_DIFF_PRM, "TQDV_STS_DIFF_PRM"},
    {TQIO_STS_EXECUTE_ERR, "TQIO_STS_EXECUTE_ERR"},
    {TQIO_STS_NONE_DEVICE, "TQIO_STS_NONE_DEVICE"},
    {TQIO_STS_HANDLE_ERR, "TQIO_STS_HANDLE_ERR"},
    {TQIO_STS_PARAM_ERR, "TQIO_STS_PARAM_ERR"},
    {TQIO_STS_MEM_ALLOC_ERR, "TQIO_STS_MEM_ALLOC_ERR"},
    {TQIO_STS_CREATE_EVENT_ERR, "TQIO_STS_CREATE_EVENT_ERR"},
    {TQIO_STS_USED_DEVICE, "TQIO_STS_USED_DEVICE"},
    {TQIO_STS_WAIT_TIMEOUT, "TQIO_STS_WAIT_TIMEOUT"},
}};

// Evaluated at compile time: an empty name or one of 64 characters or more stops the build, so
// catalogue names are stored uncut.
constexpr bool NamesFit() {
  for (const auto& row : kStatusTable) {
    if (row.name.empty() || row.name.size() >= kStatusNameSize) {
      return false;
    }
  }
  return true;
}
static_assert(NamesFit(), "every name fits the status-name buffer");

// The buffer is shared by all reports without a lock: the device library is
// used by one thread at a time.
void StoreName(std::string_view name) {
  char* buffer = DiagSlot().Current().statusName;
  const std::size_t n = name.size() < kStatusNameSize ? name.size() : kStatusNameSize - 1;
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (n > 0) {
    std::memcpy(buffer, name.data(), n);
  }
  // For an empty name this is the only write, and it clears the name of an earlier lookup.
  buffer[n] = '\0';
}

} // namespace

bool LookupStatusName(TqStatus status) {
  if (IsDeviceError(status)) {
    // "DeviceError[00]" with the zeros replaced by the two result characters.
    char name[] = "DeviceError[00]";
    // "DeviceError[" takes indexes 0 to 11, so the characters go to 12 and 13: 0x20014A31 gives
    // 'J' and '1', "DeviceError[J1]".
    name[12] = static_cast<char>((status >> 8) & 0xFFu);
    name[13] = static_cast<char>(status & 0xFFu);
    // The length is measured again because a zero result character ends the name early: 0x20014A00
    // gives "DeviceError[J".
    StoreName(std::string_view(name, std::strlen(name)));
    return true;
  }
  // 0x20311016 stands in two rows; the search stops at TQDV_STS_PARAM_ERR_CIS_LIGHT and does not
  // reach the _F row.
  for (const auto& row : kStatusTable) {
    if (row.code == status) {
      StoreName(row.name);
      return true;
    }
  }
  // An unknown code empties the buffer, so a caller that ignores the result doesn't read the
  // previous status's name.
  StoreName({});
  return false;
}

// Returns the live buffer, not a copy: a caller that needs the name beyond the next lookup has to
// copy it.
const char* StatusNameBuffer() {
  return DiagSlot().Current().statusName;
}

platform::ContextSlot<DiagState>& DiagSlot() noexcept {
  // Constructed at the first call, so code running during static initialization can use it too.
  static platform::ContextSlot<DiagState> slot;
  return slot;
}
