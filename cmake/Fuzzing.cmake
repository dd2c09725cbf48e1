# GLIMMERDRIFT_FUZZ=ON (Clang only; fuzz/run sets it in build-fuzz/) builds the fuzz targets
# as libFuzzer programs. Everything is compiled with the fuzzer's coverage instrumentation and
# with AddressSanitizer and UndefinedBehaviorSanitizer, so the fuzzer sees into the libraries
# whose readers it drives, and any fault there stops it. Without it, the fuzz targets run with
# a small driver of our own (fuzz/StandaloneDriver.cpp) under ctest.
option(GLIMMERDRIFT_FUZZ "Build the fuzz targets with libFuzzer (Clang)" OFF)
if(GLIMMERDRIFT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GLIMMERDRIFT_FUZZ needs Clang (for example -DCMAKE_CXX_COMPILER=clang++-14 "
                        "-DCMAKE_C_COMPILER=clang-14); this build uses ${CMAKE_CXX_COMPILER_ID}.")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
