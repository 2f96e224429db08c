# Included through CMAKE_PROJECT_INCLUDE by scripts/fuzz: defines the fuzz
# targets at the end of the root folder, unless the root added fuzz/ itself.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tq_fuzz_define_targets)
function(tq_fuzz_define_targets)
  if(NOT TARGET tq_fuzz_support AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
  endif()
endfunction()
