/*
 * Keeps device records in the slot array of the current TransportState, where a null slot is free.
 * Each function fetches that state anew, so a record is found only while the state it was
 * allocated in is current. The count moves with each allocation and deletion.
 */
#include "transport/handle_table.h"

#include <new>

namespace tqcommio {

namespace {

TransportState& Table() noexcept {
  return TransportSlot().Current();
}

} // namespace

platform::ContextSlot<TransportState>& TransportSlot() noexcept {
  static platform::ContextSlot<TransportState> slot;
  return slot;
}

TqCommIoRecord* AllocateRecord() noexcept {
  TransportState& t = Table();
  for (auto& slot : t.slots) {
    if (slot == nullptr) {
      slot = new (std::nothrow) TqCommIoRecord();
      if (slot == nullptr) {
        return nullptr;
      }
      ++t.count;
      return slot;
    }
  }
  return nullptr;
}

void FreeRecord(TqCommIoRecord* record) noexcept {
  TransportState& t = Table();
  for (auto& slot : t.slots) {
    // Without the null test, a null record would match a free slot and lower the count with
    // nothing deleted.
    if (slot != nullptr && slot == record) {
      delete slot;
      slot = nullptr;
      --t.count;
      return;
    }
  }
}

bool IsOpenHandle(const TqCommIoRecord* record) noexcept {
  // Free slots hold null, so the search below would report a null handle as open.
  if (record == nullptr) {
    return false;
  }
  for (const auto* slot : Table().slots) {
    if (slot == record) {
      return true;
    }
  }
  return false;
}

std::size_t RecordCount() noexcept {
  return Table().count;
}

void ResetTableIfEmpty() noexcept {
  TransportState& t = Table();
  if (t.count == 0) {
    t.slots.fill(nullptr);
  }
}

void FreeAllRecords() noexcept {
  TransportState& t = Table();
  for (auto& slot : t.slots) {
    if (slot != nullptr) {
      delete slot;
      slot = nullptr;
      --t.count;
    }
  }
}

} // namespace tqcommio
