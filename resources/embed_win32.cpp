#include "resources/embedded.h"

// COFF: no symbol types, sizes or visibility; a read-only data section per
// file. Assembled straight from the file, so a 580 KB image costs nothing at
// compile or run time.
#define TQ_EMBED(sym, file)                                                                                  \
  asm(".section .rdata$" #sym ",\"dr\"\n"                                                                    \
      ".balign 16\n"                                                                                         \
      ".globl " #sym "\n" #sym ":\n"                                                                         \
      ".incbin \"" TQ_RESOURCE_DIR "/" file "\"\n"                                                           \
      ".globl " #sym "_end\n" #sym "_end:\n"                                                                 \
      ".text\n");
TQ_EMBEDDED_FILES(TQ_EMBED)
