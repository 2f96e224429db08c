#pragma once

#include "transport/record.h"
#include "transport/state.h"

#include <cstddef>

// The table of open transport handles (TransportState): a handle is valid
// exactly while it stands in a slot.
namespace tqcommio {

// A fresh record in the lowest free slot; nullptr when all slots are taken or
// memory is short.
TqCommIoRecord* AllocateRecord() noexcept;
// Destroys the record (closing whatever it still holds) and clears its slot.
void FreeRecord(TqCommIoRecord* record) noexcept;
// Whether the pointer stands in a slot (it is never dereferenced for the test).
bool IsOpenHandle(const TqCommIoRecord* record) noexcept;
std::size_t RecordCount() noexcept;
// Clears every slot, but only while no record is allocated.
void ResetTableIfEmpty() noexcept;
// Destroys every record left in the table (closing what each still holds).
void FreeAllRecords() noexcept;

} // namespace tqcommio
