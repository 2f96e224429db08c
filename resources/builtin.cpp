/*
 * Lists the embedded files as a resource table, giving each its type and numeric name. Sizes come
 * from the distance between a file's two symbols.
 */
#include "resources/resources.h"

#include "resources/embedded.h"

#include <array>

namespace {

ResourceEntry Entry(unsigned type, unsigned name, const unsigned char* begin, const unsigned char* end) {
  return ResourceEntry{type, name, LANG_JAPANESE_JAPAN, begin, static_cast<std::size_t>(end - begin)};
}

} // namespace

// Both objects are static because the set only refers to the array; they are built on the first
// call.
const ResourceSet& BuiltinResourceSet() noexcept {
  static const std::array<ResourceEntry, 4> entries{
      Entry(RT_GROUP_ICON, IDR_MAINFRAME, tq_res_icon, tq_res_icon_end),
      Entry(RT_HTML, IDR_FIRMWARE1, tq_res_firmware1, tq_res_firmware1_end),
      Entry(RT_HTML, IDR_FIRMWARE2, tq_res_firmware2, tq_res_firmware2_end),
      Entry(RT_HTML, IDR_LICENSE, tq_res_license, tq_res_license_end),
  };
  static const ResourceSet set{entries};
  return set;
}
