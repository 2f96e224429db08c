#pragma once

#include "transport/record.h"

#include <cstdint>
#include <string>
#include <string_view>

// The device types that the transport can open: how each forms the path of
// the device with a given index and how many files it opens.
namespace tqcommio {

inline constexpr std::int32_t kFirstType = 0;
inline constexpr std::int32_t kLastType = 5;
inline constexpr int kIndexesPerType = 16;

inline constexpr char kDummyPipePath[] = "\\\\.\\pipe\\DammyBrantelDevice";

// Whether the number names a device type, or -1 for "any".
constexpr bool IsValidDeviceType(std::int32_t type) {
  return type == -2 || (type >= -1 && type <= kLastType);
}

// The model family that a device type serves (types 0 to 5): one NUL-filled
// row of 64 characters.
inline constexpr std::size_t kModelRowSize = 64;
extern const char kModelTable[kLastType + 1][kModelRowSize];

// The lower-case product pattern "vid_<vendor>&pid_<product>" of types 2, 4
// and 5, with the vendor id in effect (TqCommIo_VendorId); empty for the
// other types.
std::string ProductPattern(std::int32_t type);
// The product id of types 2, 4 and 5 ("3005"); empty for the other types.
std::string_view ProductId(std::int32_t type);

// Forms the path of the index-th device of the record's type into its path
// field; false when there is no such device now.
bool FormDevicePath(TqCommIoRecord& record, int index);

// Opens the record's path exclusively as its I/O files (three for type 4).
// False, with the last-error value of the open that failed, when any fails;
// nothing stays open then.
bool OpenDeviceHandles(TqCommIoRecord& record);

} // namespace tqcommio
