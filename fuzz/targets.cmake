# The fuzz targets; included by fuzz/CMakeLists.txt, or by fuzz/enable.cmake
# at the end of the root folder. Paths are absolute for both.
# clang sees a signed/unsigned comparison inside the system's netlink macros
# (NLMSG_OK) where gcc does not; the rest of the warnings stay errors.
if(TARGET tq_platform)
  target_compile_options(tq_platform PRIVATE -Wno-sign-compare)
endif()

add_library(tq_fuzz_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/fuzz_folder.cpp)

# Every library in a fuzz build carries the coverage instrumentation; the
# targets add the fuzzer's main.
set(TQ_FUZZ_TARGETS exchange history errlog settings fd_command pcapng)
set(TQ_FUZZ_LIBS_exchange tq_device tq_transport tq_diag tq_platform)
set(TQ_FUZZ_LIBS_history tq_device tq_diag tq_platform)
set(TQ_FUZZ_LIBS_errlog tq_diag tq_platform)
set(TQ_FUZZ_LIBS_settings tq_platform)
set(TQ_FUZZ_LIBS_fd_command tq_update)
set(TQ_FUZZ_LIBS_pcapng tq_sim tq_platform)
foreach(name ${TQ_FUZZ_TARGETS})
  add_executable(tq-fuzz-${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp)
  target_compile_options(tq-fuzz-${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(tq-fuzz-${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(tq-fuzz-${name} PRIVATE tq_fuzz_support ${TQ_FUZZ_LIBS_${name}})
endforeach()
