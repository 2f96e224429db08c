#include "resources/resources.h"

#include <array>

// The files are assembled straight into read-only data, so a 580 KB image costs
// nothing at compile or run time. TQ_RESOURCE_DIR comes from the build.
#define TQ_EMBED(sym, file)                                                                                  \
  asm(".section .rodata." #sym ",\"a\"\n"                                                                    \
      ".balign 16\n"                                                                                         \
      ".globl " #sym "\n"                                                                                    \
      ".hidden " #sym "\n"                                                                                   \
      ".type " #sym ", @object\n" #sym ":\n"                                                                 \
      ".incbin \"" TQ_RESOURCE_DIR "/" file "\"\n"                                                           \
      ".globl " #sym "_end\n"                                                                                \
      ".hidden " #sym "_end\n" #sym "_end:\n"                                                                \
      ".size " #sym ", " #sym "_end - " #sym "\n"                                                            \
      ".previous\n");                                                                                        \
  extern "C" const unsigned char sym[];                                                                      \
  extern "C" const unsigned char sym##_end[]

TQ_EMBED(tq_res_icon, "rv38-update.ico");
TQ_EMBED(tq_res_firmware1, "firmware1.srec");
TQ_EMBED(tq_res_firmware2, "firmware2.srec");
TQ_EMBED(tq_res_license, "license.txt");

namespace {

ResourceEntry Entry(unsigned type, unsigned name, const unsigned char* begin, const unsigned char* end) {
  return ResourceEntry{type, name, LANG_JAPANESE_JAPAN, begin, static_cast<std::size_t>(end - begin)};
}

} // namespace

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
