# The page's build through Emscripten (scripts/web.sh): the libraries come from the prefix web.sh
# built them into (CMAKE_PREFIX_PATH and CMAKE_FIND_ROOT_PATH), the header-only ones (JSON, CLI11,
# Eigen) from the system, seen without the rest of the system's headers.
set(header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
# Each imported target and the folder of /usr/include its headers are included through.
foreach(pair "nlohmann_json::nlohmann_json=nlohmann" "CLI11::CLI11=CLI" "Eigen3::Eigen=eigen3/Eigen")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 target)
  list(GET pair 1 folder)
  get_filename_component(name ${folder} NAME)
  file(CREATE_LINK /usr/include/${folder} ${header_only}/${name} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only})
endforeach()

# The engine throws its errors across the binding; the same optimisation as ever, asserts kept.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
