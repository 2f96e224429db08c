#pragma once

#include "platform/context_slot.h"
#include "platform/types.h"
#include "resources/resource_names.h"

#include <atomic>
#include <cstddef>
#include <span>

// Resources carried inside the executable, looked up by numeric name and type
// the way the tool's callers expect: find, size, load. The bytes stay where the
// build put them (read-only, never copied, no terminating NUL added).

inline constexpr unsigned RT_ICON = 3;
inline constexpr unsigned RT_GROUP_ICON = 14;
inline constexpr unsigned RT_HTML = 23;

inline constexpr unsigned short LANG_JAPANESE_JAPAN = 0x0411;

// Resource names: resources/resource_names.h. The icon is an RT_GROUP_ICON whose
// bytes are a whole .ico file; the images and the agreement text are RT_HTML.
inline constexpr int IDR_LICENSE = IDR_AGREEMENT; // the agreement text's other name

inline constexpr platform::DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr platform::DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr platform::DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

struct ResourceEntry {
  unsigned type;
  unsigned name;
  unsigned short language;
  const void* data; // may be null only when size is 0
  std::size_t size;
};

// A module's resource table. The entries and their bytes must outlive the set's
// installation.
struct ResourceSet {
  std::span<const ResourceEntry> entries;
};

using HRSRC = const ResourceEntry*;
using HGLOBAL = const void*;

// The set built into this executable.
const ResourceSet& BuiltinResourceSet() noexcept;

// The resources' share of a context: the program's own set (null: the built-in one).
struct ResourceState {
  std::atomic<const ResourceSet*> installed{nullptr};
};

platform::ContextSlot<ResourceState>& ResourceSlot() noexcept;

// Makes `set` the resources of the program's own module (nullptr: the built-in
// set again) and returns the set that was installed before. For tests.
const ResourceSet* InstallResourceSet(const ResourceSet* set) noexcept;

// The program's own module is platform::kSelfModule or platform::InstanceHandle();
// other modules have no resources here. Returns null (last error set) when the
// module, the type or the name is unknown.
HRSRC FindResourceA(platform::HMODULE module, unsigned name, unsigned type) noexcept;
// The resource's size in bytes; 0 for a null handle.
platform::DWORD SizeofResource(platform::HMODULE module, HRSRC resource) noexcept;
// The resource's bytes in place; null for a null handle or a resource without data.
HGLOBAL LoadResource(platform::HMODULE module, HRSRC resource) noexcept;
inline const void* LockResource(HGLOBAL loaded) noexcept {
  return loaded;
}

// Installs a set for the lifetime of the object and puts the previous one back.
class ScopedResourceSet {
public:
  explicit ScopedResourceSet(const ResourceSet& set) noexcept : previous_(InstallResourceSet(&set)) {}
  ~ScopedResourceSet() { InstallResourceSet(previous_); }
  ScopedResourceSet(const ScopedResourceSet&) = delete;
  ScopedResourceSet& operator=(const ScopedResourceSet&) = delete;

private:
  const ResourceSet* previous_;
};
