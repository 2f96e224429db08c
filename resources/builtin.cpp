#include "resources/resources.h"

#include <array>

// The files are assembled straight into read-only data, so a 580 KB image costs
// nothing at compile or run time. TQ_RESOURCE_DIR comes from the build.
#if defined(_WIN32)
// COFF: no symbol types, sizes or visibility.
#define TQ_EMBED_SECTION(sym) ".section .rdata$" #sym ",\"dr\"\n"
#define TQ_EMBED_OBJECT(sym) ""
#define TQ_EMBED_SIZE(sym) ""
#define TQ_EMBED_BACK ".text\n"
#else
#define TQ_EMBED_SECTION(sym) ".section .rodata." #sym ",\"a\"\n"
#define TQ_EMBED_OBJECT(sym) ".hidden " #sym "\n.type " #sym ", @object\n"
#define TQ_EMBED_SIZE(sym) ".hidden " #sym "_end\n.size " #sym ", " #sym "_end - " #sym "\n"
#define TQ_EMBED_BACK ".previous\n"
#endif
#define TQ_EMBED(sym, file)                                                                                  \
  asm(TQ_EMBED_SECTION(sym) ".balign 16\n"                                                                   \
                            ".globl " #sym "\n" TQ_EMBED_OBJECT(sym) #sym                                    \
      ":\n"                                                                                                  \
      ".incbin \"" TQ_RESOURCE_DIR "/" file "\"\n"                                                           \
      ".globl " #sym "_end\n" #sym "_end:\n" TQ_EMBED_SIZE(sym) TQ_EMBED_BACK);                              \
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
