/*
 * Answers resource lookups from the set installed in the current context, or from the built-in set
 * when none is. A caller finds an entry first, then passes that handle on for its size and bytes.
 * Handles and data pointers lead straight into the installed set, so nothing is copied or
 * released.
 */
#include "resources/resources.h"

#include "platform/last_error.h"
#include "platform/module.h"

#include <limits>

namespace {

const ResourceSet& Installed() noexcept {
  // Pairs with the exchange in InstallResourceSet, so a set filled in before it was installed is
  // seen complete.
  const ResourceSet* set = ResourceSlot().Current().installed.load(std::memory_order_acquire);
  return set ? *set : BuiltinResourceSet();
}

bool IsOwnModule(platform::HMODULE module) noexcept {
  return module == platform::kSelfModule || module == platform::InstanceHandle();
}

} // namespace

platform::ContextSlot<ResourceState>& ResourceSlot() noexcept {
  static platform::ContextSlot<ResourceState> slot;
  return slot;
}

const ResourceSet* InstallResourceSet(const ResourceSet* set) noexcept {
  const ResourceSet* previous = ResourceSlot().Current().installed.exchange(set, std::memory_order_acq_rel);
  // Never null, so the result can be handed back to restore what was in effect.
  return previous ? previous : &BuiltinResourceSet();
}

HRSRC FindResourceA(platform::HMODULE module, unsigned name, unsigned type) noexcept {
  if (!IsOwnModule(module)) {
    platform::SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // Tells the two failures apart: in the built-in set, RT_GROUP_ICON with IDR_LICENSE fails on the
  // name, RT_ICON with any name on the type.
  bool typeSeen = false;
  for (const ResourceEntry& entry : Installed().entries) {
    if (entry.type != type) {
      continue;
    }
    typeSeen = true;
    if (entry.name == name) {
      return &entry;
    }
  }
  platform::SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

platform::DWORD SizeofResource(platform::HMODULE, HRSRC resource) noexcept {
  if (resource == nullptr) {
    platform::SetLastError(platform::ERROR_INVALID_HANDLE);
    return 0;
  }
  // Resources are far below 4 GiB; a larger entry is a broken set, not a size.
  if (resource->size > std::numeric_limits<platform::DWORD>::max()) {
    return 0;
  }
  return static_cast<platform::DWORD>(resource->size);
}

HGLOBAL LoadResource(platform::HMODULE, HRSRC resource) noexcept {
  if (resource == nullptr || resource->data == nullptr) {
    platform::SetLastError(platform::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return resource->data;
}
