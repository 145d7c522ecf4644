# What `cmake --install` puts in place: the programs, Tagwright as a library other projects
# can build against (SONAME, header, CMake package, pkg-config file), and the desktop files.
include(CMakePackageConfigHelpers)

set(PITCHGRID_APP_ID example.pitchgrid.Pitchgrid)
set(PITCHGRID_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tagwright)

# ---- programs ----
# They find Tagwright beside them in the install tree, wherever that tree is moved. The build tree
# holds Tagwright where the install tree does, so the programs are linked with that path once:
# a build path rewritten at install would be padded with ':', an empty entry that makes the
# loader look for libraries in whatever folder the program is started from.
set_target_properties(pitchgrid pitchgrid-render pitchgrid-read PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
  BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS pitchgrid pitchgrid-render pitchgrid-read RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The module that writes compressed charts through libtiff: pitchgrid-render loads it from here,
# found relative to its own folder, the first time it writes a compressed file.
install(TARGETS pitchgrid-tiff LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pitchgrid)

# ---- the page ----
# scripts/web.sh builds it with Debian's emscripten, beside its font's licence; a tree without it
# installs the rest.
set(PITCHGRID_WEB_DIR "${PROJECT_SOURCE_DIR}/build-web" CACHE PATH "Where scripts/web.sh built the page")
install(FILES ${PITCHGRID_WEB_DIR}/pitchgrid.html ${PITCHGRID_WEB_DIR}/fonts-wqy-zenhei.copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pitchgrid/web OPTIONAL)

# ---- Tagwright ----
install(TARGETS tagwright EXPORT TagwrightTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tagwright/tagwright.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tagwright)
install(EXPORT TagwrightTargets NAMESPACE Tagwright:: DESTINATION ${PITCHGRID_CMAKE_DIR})

get_target_property(TAGWRIGHT_VERSION tagwright VERSION)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/TagwrightConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TagwrightConfig.cmake
  INSTALL_DESTINATION ${PITCHGRID_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TagwrightConfigVersion.cmake
  VERSION ${TAGWRIGHT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TagwrightConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TagwrightConfigVersion.cmake
  DESTINATION ${PITCHGRID_CMAKE_DIR})

# The pkg-config file names its prefix relative to itself, so a tree installed with --prefix or
# moved elsewhere still points at its own header and library.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TAGWRIGHT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(TAGWRIGHT_PC_PREFIX "\${pcfiledir}/${up}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/install/tagwright.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tagwright.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tagwright.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- desktop ----
set(PITCHGRID_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
# The metainfo and the manual pages carry the project's version.
set(PITCHGRID_CONFIGURED ${CMAKE_CURRENT_BINARY_DIR}/configured)
foreach(file ${PITCHGRID_APP_ID}.metainfo.xml man/pitchgrid.1 man/pitchgrid-render.1 man/pitchgrid-read.1)
  configure_file(${PITCHGRID_RESOURCES}/${file}.in ${PITCHGRID_CONFIGURED}/${file} @ONLY)
endforeach()
install(FILES ${PITCHGRID_RESOURCES}/${PITCHGRID_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PITCHGRID_CONFIGURED}/${PITCHGRID_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 48 64 128 256)
  install(FILES ${PITCHGRID_RESOURCES}/icons/pitchgrid-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${PITCHGRID_APP_ID}.png)
endforeach()
install(FILES ${PITCHGRID_CONFIGURED}/man/pitchgrid.1 ${PITCHGRID_CONFIGURED}/man/pitchgrid-render.1
  ${PITCHGRID_CONFIGURED}/man/pitchgrid-read.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
