#include "resources/embedded.h"

// ELF: each file in a section of its own, with symbol types and sizes, hidden
// from other modules. Assembled straight from the file, so a 580 KB image
// costs nothing at compile or run time.
#define TQ_EMBED(sym, file)                                                                                  \
  asm(".section .rodata." #sym ",\"a\"\n"                                                                    \
      ".balign 16\n"                                                                                         \
      ".globl " #sym "\n"                                                                                    \
      ".hidden " #sym "\n"                                                                                   \
      ".type " #sym ", @object\n" #sym ":\n"                                                                 \
      ".incbin \"" TQ_RESOURCE_DIR "/" file "\"\n"                                                           \
      ".globl " #sym "_end\n" #sym "_end:\n"                                                                 \
      ".hidden " #sym "_end\n"                                                                               \
      ".size " #sym ", " #sym "_end - " #sym "\n"                                                            \
      ".previous\n");
TQ_EMBEDDED_FILES(TQ_EMBED)
