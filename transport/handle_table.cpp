#include "transport/handle_table.h"

#include <array>
#include <new>

namespace tqcommio {

namespace {

// The transport's only process-wide state besides its log module.
struct HandleTable {
  std::array<TqCommIoRecord*, kHandleSlots> slots{};
  std::size_t count = 0;
};

HandleTable& Table() noexcept {
  static HandleTable table;
  return table;
}

} // namespace

TqCommIoRecord* AllocateRecord() noexcept {
  HandleTable& t = Table();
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
  HandleTable& t = Table();
  for (auto& slot : t.slots) {
    if (slot != nullptr && slot == record) {
      delete slot;
      slot = nullptr;
      --t.count;
      return;
    }
  }
}

bool IsOpenHandle(const TqCommIoRecord* record) noexcept {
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
  HandleTable& t = Table();
  if (t.count == 0) {
    t.slots.fill(nullptr);
  }
}

} // namespace tqcommio
