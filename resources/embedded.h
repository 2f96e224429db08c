#pragma once

// The files assembled into the executable's read-only data: each as a symbol
// at its first byte and one just past its last. The object format's part is
// in embed_posix.cpp (ELF) or embed_win32.cpp (COFF); TQ_RESOURCE_DIR comes
// from the build.
#define TQ_EMBEDDED_FILES(X)                                                                                 \
  X(tq_res_icon, "rv38-update.ico")                                                                          \
  X(tq_res_firmware1, "firmware1.srec")                                                                      \
  X(tq_res_firmware2, "firmware2.srec")                                                                      \
  X(tq_res_license, "license.txt")

#define TQ_DECLARE_EMBEDDED(sym, file)                                                                       \
  extern "C" const unsigned char sym[];                                                                      \
  extern "C" const unsigned char sym##_end[];
TQ_EMBEDDED_FILES(TQ_DECLARE_EMBEDDED)
#undef TQ_DECLARE_EMBEDDED
