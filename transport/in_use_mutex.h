#pragma once

#include "transport/record.h"

#include <string>
#include <string_view>

// The two named mutexes that mark a device as in use by some program of the
// scanner family: one named after the device path, one after the model
// family. Nothing ever waits on them.
namespace tqcommio {

// "TqIoComm[<text>]" with every backslash turned into '@'.
std::string InUseMutexName(std::string_view text);

// The model family text of the record's device type.
std::string_view ModelMutexText(std::int32_t deviceType);

// Creates both mutexes of the record owned. False when either exists already
// or cannot be made; then neither stays open.
bool CreateInUseMutexes(TqCommIoRecord& record) noexcept;

} // namespace tqcommio
