/*
 * Puts a test's own strings in place of the built-in firmware resources and makes S-record lines
 * to fill them. The constructor copies the built-in entries except the two firmware ones, adds an
 * entry for each string given and installs the set last, when it is complete. The entries point
 * into the strings, so Impl must keep these unchanged while the set is installed.
 */
#include "tests/update/support/images.h"

#include "resources/resources.h"

#include <cstdio>
#include <vector>

namespace tq::test {

// Member order matters: destruction runs backwards, so installed goes first, before the set,
// entries and strings it depends on.
struct InstalledImages::Impl {
  std::optional<std::string> image1;
  std::optional<std::string> image2;
  std::vector<ResourceEntry> entries;
  ResourceSet set;
  std::optional<ScopedResourceSet> installed;
};

InstalledImages::InstalledImages(std::optional<std::string> image1, std::optional<std::string> image2)
    : impl_(std::make_unique<Impl>()) {
  // Moved before data() is taken below, because moving a short string can change the address of
  // its characters.
  impl_->image1 = std::move(image1);
  impl_->image2 = std::move(image2);
  for (const ResourceEntry& e : BuiltinResourceSet().entries) {
    // The type alone is not enough: the agreement text is RT_HTML too and has to stay.
    if (e.type != RT_HTML || (e.name != IDR_FIRMWARE1 && e.name != IDR_FIRMWARE2)) {
      impl_->entries.push_back(e);
    }
  }
  // No string means no entry at all, while an empty string gives an entry of size 0.
  if (impl_->image1) {
    impl_->entries.push_back(
        {RT_HTML, IDR_FIRMWARE1, LANG_JAPANESE_JAPAN, impl_->image1->data(), impl_->image1->size()});
  }
  if (impl_->image2) {
    impl_->entries.push_back(
        {RT_HTML, IDR_FIRMWARE2, LANG_JAPANESE_JAPAN, impl_->image2->data(), impl_->image2->size()});
  }
  impl_->set.entries = impl_->entries;
  impl_->installed.emplace(impl_->set);
}

InstalledImages::~InstalledImages() = default;

std::string SRecordLine(int type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  const int addressBytes = (type == 2 || type == 8) ? 3 : 2;
  std::vector<std::uint8_t> bytes;
  // The count covers address, data and checksum and must fit one byte: one data byte in an S1 line
  // gives 2 + 1 + 1 = 4.
  bytes.push_back(static_cast<std::uint8_t>(addressBytes + data.size() + 1));
  for (int i = addressBytes - 1; i >= 0; --i) {
    bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (std::uint8_t b : bytes) {
    sum += b;
  }
  // The low byte of the inverted sum, count included: 04 00 00 AA add up to AE, so the checksum is
  // 51 and the line S1040000AA51.
  bytes.push_back(static_cast<std::uint8_t>(~sum));
  std::string line = "S" + std::to_string(type);
  for (std::uint8_t b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line;
}

} // namespace tq::test
