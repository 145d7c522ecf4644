# The page's build through Emscripten (scripts/web.sh): the libraries come from the prefix web.sh
# built them into (CMAKE_PREFIX_PATH and CMAKE_FIND_ROOT_PATH), the header-only ones from the
# system, seen without the rest of the system's headers.
set(header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
foreach(library nlohmann_json CLI11)
  if(library STREQUAL "nlohmann_json")
    set(folder nlohmann)
  else()
    set(folder CLI)
  endif()
  file(CREATE_LINK /usr/include/${folder} ${header_only}/${folder} SYMBOLIC)
  add_library(${library}::${library} INTERFACE IMPORTED)
  set_target_properties(${library}::${library} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only})
endforeach()

# The engine throws its errors across the binding; the same optimisation as ever, asserts kept.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
