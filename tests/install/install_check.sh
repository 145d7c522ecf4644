#!/usr/bin/env bash
# Checks of the installed tree and the Debian package, one case per run:
#   install_check.sh install  BUILD_DIR PREFIX      install into a fresh PREFIX
#   install_check.sh tree     PREFIX LIBDIR         files, SONAME, RUNPATH, the command runs
#   install_check.sh find_package PREFIX LIBDIR     a program built with find_package(Tagwright)
#   install_check.sh pkg_config   PREFIX LIBDIR     a program built with pkg-config tagwright
#   install_check.sh desktop  PREFIX LIBDIR         desktop entry, metainfo, icons
#   install_check.sh package  BUILD_DIR LIBDIR      cpack -G DEB, then its contents and fields
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
APP_ID=example.pitchgrid.Pitchgrid
ICON_SIZES=(32 48 64 128 256)

fail() { echo "FAIL: $*" >&2; exit 1; }
scratch() { SCRATCH=$(mktemp -d); trap 'rm -rf "$SCRATCH"' EXIT; }

# The width and height of a PNG, read from its header.
png_size() { python3 -c 'import struct,sys; print(*struct.unpack(">II", open(sys.argv[1],"rb").read(24)[16:24]))' "$1"; }

case_install() {
  local build=$1 prefix=$2
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" > /dev/null
}

case_tree() {
  local prefix=$1 libdir=$2
  local expected=(
    bin/pitchgrid bin/pitchgrid-render bin/pitchgrid-read
    "$libdir/libtagwright.so.1" "$libdir/libtagwright.so" "$libdir/pitchgrid/pitchgrid-tiff.so"
    include/tagwright/tagwright.h
    "$libdir/cmake/Tagwright/TagwrightConfig.cmake" "$libdir/cmake/Tagwright/TagwrightConfigVersion.cmake"
    "$libdir/pkgconfig/tagwright.pc"
    "share/applications/$APP_ID.desktop" "share/metainfo/$APP_ID.metainfo.xml"
    share/man/man1/pitchgrid.1 share/man/man1/pitchgrid-render.1 share/man/man1/pitchgrid-read.1
  )
  for size in "${ICON_SIZES[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"); done
  for file in "${expected[@]}"; do [ -f "$prefix/$file" ] || fail "$file is not installed"; done

  [ "$(readlink -f "$prefix/$libdir/libtagwright.so")" = "$(readlink -f "$prefix/$libdir/libtagwright.so.1")" ] ||
    fail "the development link does not lead to libtagwright.so.1"
  readelf -d "$prefix/$libdir/libtagwright.so.1" | grep -q 'SONAME.*\[libtagwright\.so\.1\]' ||
    fail "libtagwright.so.1 has no SONAME libtagwright.so.1"

  for program in pitchgrid pitchgrid-render pitchgrid-read; do
    readelf -d "$prefix/bin/$program" | grep -qF "(RUNPATH)            Library runpath: [\$ORIGIN/../$libdir]" ||
      fail "$program: RUNPATH is not \$ORIGIN/../$libdir"
    # The library comes from the installed tree, not from the build or the system.
    local found
    found=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/$program" | awk '$1 == "libtagwright.so.1" { print $3 }')
    [ "$(readlink -f "$found")" = "$(readlink -f "$prefix/$libdir/libtagwright.so.1")" ] ||
      fail "$program loads Tagwright from '$found'"
    ! env -u LD_LIBRARY_PATH ldd "$prefix/bin/$program" | grep -q 'not found' || fail "$program misses a library"
  done

  # libtiff comes with the module, loaded only when a compressed chart is written.
  ! env -u LD_LIBRARY_PATH ldd "$prefix/bin/pitchgrid-render" | grep -q libtiff || fail "pitchgrid-render links libtiff"
  ! env -u LD_LIBRARY_PATH ldd "$prefix/$libdir/pitchgrid/pitchgrid-tiff.so" | grep -q 'not found' ||
    fail "the TIFF module misses a library"

  scratch
  (cd "$SCRATCH" && env -u LD_LIBRARY_PATH "$prefix/bin/pitchgrid-render" --dpi 100 -o chart.tiff > /dev/null) ||
    fail "the installed pitchgrid-render failed"
  [ "$(head -c 4 "$SCRATCH/chart.tiff" | od -An -tx1 | tr -d ' ')" = "49492a00" ] || fail "no TIFF was written"
  # The installed module, found beside the installed program, writes the compressed chart.
  (cd "$SCRATCH" && env -u LD_LIBRARY_PATH "$prefix/bin/pitchgrid-render" --dpi 100 --compress deflate \
    -o deflate.tiff > /dev/null) || fail "the installed pitchgrid-render wrote no compressed chart"
  # The loader's trace is kept whole before it is searched, so the program never writes into a
  # pipe that grep has already left.
  loaded=$(LD_DEBUG=files env -u LD_LIBRARY_PATH "$prefix/bin/pitchgrid-render" --dpi 100 --compress g4 \
    -o "$SCRATCH/g4.tiff" 2>&1 >/dev/null)
  grep -qF "$(readlink -f "$prefix/$libdir/pitchgrid/pitchgrid-tiff.so")" <<<"$loaded" ||
    fail "the compressed chart was not written by the installed module"
}

case_find_package() {
  local prefix=$1
  scratch
  cmake -S "$HERE/consumer" -B "$SCRATCH" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
  cmake --build "$SCRATCH" > /dev/null
  env -u LD_LIBRARY_PATH "$SCRATCH/consumer"
}

case_pkg_config() {
  local prefix=$1 libdir=$2
  scratch
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  local lib
  lib=$(pkg-config --variable=libdir tagwright)
  # shellcheck disable=SC2046  # the flags are words
  c++ -std=c++17 "$HERE/consumer/main.cpp" -o "$SCRATCH/consumer" $(pkg-config --cflags --libs tagwright) \
    -Wl,-rpath,"$lib"
  env -u LD_LIBRARY_PATH "$SCRATCH/consumer"
}

case_desktop() {
  local prefix=$1
  local entry="$prefix/share/applications/$APP_ID.desktop"
  local metainfo="$prefix/share/metainfo/$APP_ID.metainfo.xml"
  desktop-file-validate "$entry"
  appstreamcli validate --no-net "$metainfo"

  local exec icon
  exec=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$exec" ] || fail "the entry starts '$exec', which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for size in "${ICON_SIZES[@]}"; do
    local png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$png" ] || fail "no $size-pixel icon named $icon"
    [ "$(png_size "$png")" = "$size $size" ] || fail "the $size-pixel icon is $(png_size "$png")"
  done
  grep -qF "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch the desktop entry"

  # The action "English interface" starts the installed program in English, which finds its
  # translation there: it is still running after start-up, where a failed load would end it.
  local english
  english=$(sed -n '/^\[Desktop Action english\]/,/^\[/s/^Exec=//p' "$entry")
  [ "$english" = "$exec --language en" ] || fail "the English action starts '$english'"
  local status=0
  QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/$exec" --language en 2> /dev/null || status=$?
  [ "$status" -eq 124 ] || fail "'$exec --language en' ended with status $status"
}

case_package() {
  local build=$1 libdir=$2
  scratch
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$SCRATCH" > /dev/null
  local deb
  deb=$(ls "$SCRATCH"/pitchgrid_*.deb)
  local contents
  contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  echo "$contents"
  local expected=(
    ./usr/bin/pitchgrid ./usr/bin/pitchgrid-render ./usr/bin/pitchgrid-read
    "./usr/$libdir/libtagwright.so.1" "./usr/$libdir/libtagwright.so" "./usr/$libdir/pitchgrid/pitchgrid-tiff.so"
    ./usr/include/tagwright/tagwright.h
    "./usr/$libdir/cmake/Tagwright/TagwrightConfig.cmake" "./usr/$libdir/pkgconfig/tagwright.pc"
    "./usr/share/applications/$APP_ID.desktop" "./usr/share/metainfo/$APP_ID.metainfo.xml"
    "./usr/share/icons/hicolor/256x256/apps/$APP_ID.png" ./usr/share/man/man1/pitchgrid-render.1
    ./usr/share/man/man1/pitchgrid-read.1
  )
  for file in "${expected[@]}"; do grep -qxF "$file" <<< "$contents" || fail "the package lacks $file"; done
  ! grep -E '_test|bench|CMakeFiles' <<< "$contents" || fail "the package holds build or test files"

  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for needed in fonts-wqy-zenhei libqt6widgets6 libc6; do
    grep -qE "(^|, )$needed( |,|$)" <<< "$depends" || fail "Depends lacks $needed"
  done
  ! grep -q tagwright <<< "$depends" || fail "the package depends on the library it holds"
  [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section is not graphics"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
}

[ $# -ge 2 ] || { sed -n '2,9p' "$0"; exit 2; }
what=$1; shift
"case_$what" "$@"
