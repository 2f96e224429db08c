/*
 * Installs a filtered copy of the built-in resource entries for as long as a ScopedResourceChange
 * lives.
 */
#include "tests/app/support/resource_sets.h"

#include "resources/resources.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tq::test {

// Members are destroyed in reverse order, so installed goes first, while the set and entries it
// was built from still exist. Keep installed last.
struct ScopedResourceChange::Impl {
  std::vector<ResourceEntry> entries;
  ResourceSet set;
  std::optional<ScopedResourceSet> installed;
};

ScopedResourceChange::ScopedResourceChange(std::initializer_list<unsigned> names, Mode mode)
    : impl_(std::make_unique<Impl>()) {
  for (const ResourceEntry& entry : BuiltinResourceSet().entries) {
    const bool named = std::find(names.begin(), names.end(), entry.name) != names.end();
    if (!named) {
      impl_->entries.push_back(entry);
    } else if (mode == Mode::Empty) {
      ResourceEntry empty = entry;
      empty.size = 0;
      impl_->entries.push_back(empty);
    }
  }
  impl_->set = ResourceSet{impl_->entries};
  impl_->installed.emplace(impl_->set);
}

ScopedResourceChange::~ScopedResourceChange() = default;

} // namespace tq::test
