# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(PITCHGRID_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PITCHGRID_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PITCHGRID_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage for the fuzzer everywhere; its main is linked into the fuzz target alone. A float
  # division by zero is flagged too: the engine raises its own error before any such division.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-divide-by-zero
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-divide-by-zero)
  add_link_options(-fsanitize=address,undefined,float-divide-by-zero)
endif()
