# The Debian package, made by `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh). Its dependencies are read from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME pitchgrid)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pitchgrid")
set(CPACK_PACKAGE_CONTACT "Pitchgrid <support@pitchgrid.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pitchgrid.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lenticular pitch test chart maker")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Pitchgrid makes a pitch test chart for lenticular printing: a one-bit page at
the printer's physical DPI made of strips, each a line grating at a slightly
different LPI around an estimate. Printed at 100 % with the lenticular sheet
laid on it, it shows the sheet's true LPI on that printer.
.
The package holds the window program pitchgrid, the command pitchgrid-render,
the command pitchgrid-read (the LPI read from a photo of the chart under the
sheet) and the shared library Tagwright (libtagwright.so.1) with its header, CMake
package and pkg-config file.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Tagwright is in this package: dpkg-shlibdeps finds it there, and other packages get a shlibs
# entry and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The chart text and the window's Chinese text are drawn in this face; no binary names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei")
set(CPACK_STRIP_FILES ON)
include(CPack)
