/*
 * Finds the firmware images carried as resources of the running module and decides by text
 * comparison with the target table whether a scanner's firmware is out of date.
 * FirmwareNeedsUpdate joins the two halves: the image lookup first, then a scan of the rows.
 * Nothing is kept between calls, so they may come in any order.
 */
#include "update/images.h"

#include "platform/types.h"
#include "resources/resources.h"
#include "update/targets.h"

#include <cstring>

namespace {

// A reported field is meant to be NUL-terminated; never read past its end.
template <std::size_t N> std::string_view FieldText(const char (&field)[N]) {
  return {field, ::strnlen(field, N)};
}

// Blanks count: the row's "V16 " is four characters long, so a reported "V16" does not match it.
bool SameFirmware(std::string_view version, std::string_view sum, const char (&targetVersion)[5],
                  const char (&targetSum)[5]) {
  return version == FieldText(targetVersion) && sum == FieldText(targetSum);
}

} // namespace

FirmwareImage FindFirmwareImage(int n) {
  if (n != 1 && n != 2) {
    return {};
  }
  const HRSRC resource =
      FindResourceA(platform::kSelfModule, IDR_MAINFRAME + static_cast<unsigned>(n), RT_HTML);
  if (resource == nullptr) {
    return {};
  }
  const platform::DWORD size = SizeofResource(platform::kSelfModule, resource);
  if (size == 0) {
    return {};
  }
  // Resource memory belongs to the loaded module: the returned view needs no release and lasts as
  // long as the module does.
  const void* bytes = LockResource(LoadResource(platform::kSelfModule, resource));
  if (bytes == nullptr) {
    return {};
  }
  return {static_cast<const char*>(bytes), size};
}

bool FirmwareDiffersFromTarget(std::size_t row, const TQ_DV_INFO& info, int n) {
  if (row >= kTargetVersionCount) {
    return true;
  }
  const TargetVersion& target = TargetVersionTable[row];
  switch (n) {
  case 1:
    return !SameFirmware(FieldText(info.szFw1Version), FieldText(info.szFw1Sum), target.firmware1Version,
                         target.firmware1Sum);
  case 2:
    return !SameFirmware(FieldText(info.szFw2Version), FieldText(info.szFw2Sum), target.firmware2Version,
                         target.firmware2Sum);
  default:
    return true;
  }
}

bool FirmwareNeedsUpdate(const TQ_DV_INFO& info, int n) {
  if (!FindFirmwareImage(n).present()) {
    return false;
  }
  // One matching row is enough to make the firmware current.
  for (std::size_t row = 0; row < kTargetVersionCount; ++row) {
    if (!FirmwareDiffersFromTarget(row, info, n)) {
      return false;
    }
  }
  return true;
}
