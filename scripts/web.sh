#!/usr/bin/env bash
# Builds the page: the chart engine and Tagwright compiled to WebAssembly with Debian's emscripten,
# with FreeType, libpng, zlib, giflib, libtiff and libdeflate built from the Debian source packages
# of the versions the native build links (so text and files come out the same), into
# build-web/pitchgrid.html, one file that holds the program, its script and the chart's font.
# Whatever is already built in build-web is kept: only the page is made again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${WEB_PACKAGES[@]}"

OUT=${PITCHGRID_WEB_DIR:-$ROOT/build-web}
PREFIX=$OUT/prefix
SOURCES=$OUT/sources
mkdir -p "$OUT" "$PREFIX/include" "$PREFIX/lib" "$SOURCES"
# Debian's emscripten finds acorn and its other Node modules in Debian's folder of them.
export NODE_PATH=/usr/share/nodejs
export EM_CACHE=/usr/share/emscripten/cache
jobs=$(nproc)

# --- Sources -------------------------------------------------------------------------------------

# The source of the package that `binary` was built from, at that binary's installed version.
fetch_source() {
  local binary=$1 name version
  name=$(dpkg-query -W -f='${source:Package}' "$binary")
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  local stamp=$SOURCES/$name.stamp
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then return; fi
  ensure_deb_src
  rm -rf "${SOURCES:?}/$name" && mkdir -p "$SOURCES/$name"
  # A security update replaces the archive's source of the installed revision; another Debian
  # revision of the same upstream release draws the same.
  if ! (cd "$SOURCES/$name" && apt-get source -qq "$name=$version" >/dev/null 2>&1); then
    local upstream=${version#*:} other fetched=
    upstream=${upstream%-*}
    for other in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | grep -F -- "$upstream-" | sort -rV); do
      rm -rf "${SOURCES:?}/$name" && mkdir -p "$SOURCES/$name"
      if (cd "$SOURCES/$name" && apt-get source -qq "$name=$other" >/dev/null 2>&1); then
        echo "Using the source of $name $other for the installed $version"
        fetched=1
        break
      fi
    done
    [ -n "$fetched" ] || { echo "No source of $name $upstream could be fetched" >&2; exit 1; }
  fi
  echo "$version" > "$stamp"
}

# A deb-src entry beside the system's own, for the same archives.
ensure_deb_src() {
  [ -n "${deb_src_ready:-}" ] && return
  local list=/etc/apt/sources.list.d/pitchgrid-web-src.sources
  if [ ! -f "$list" ]; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    sed -n 's/^Types: deb$/Types: deb-src/; /^Types:\|^URIs:\|^Suites:\|^Components:\|^Signed-By:\|^$/p' \
        /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$list" >/dev/null
    "${sudo[@]}" apt-get update -qq
  fi
  deb_src_ready=1
}

# The unpacked source folder of a source package.
source_dir() {
  find "$SOURCES/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# --- Libraries -----------------------------------------------------------------------------------

built() { [ -f "$PREFIX/lib/$1" ]; }

# The configure checks that run a program run it in Node (without the thread flag that emcmake
# would add and that this Node no longer takes).
emcmake_build() {
  local src=$1 name=$2; shift 2
  rm -rf "$OUT/lib-build/$name"
  emcmake cmake -S "$src" -B "$OUT/lib-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node "$@" >"$OUT/lib-build-$name.log"
  cmake --build "$OUT/lib-build/$name" -j "$jobs" >>"$OUT/lib-build-$name.log"
  cmake --install "$OUT/lib-build/$name" >>"$OUT/lib-build-$name.log"
}

# Compiles the given C files of a source tree into one static library.
emcc_archive() {
  local src=$1 lib=$2; shift 2
  local objects=() f
  mkdir -p "$OUT/lib-build/$lib"
  for f in "$@"; do
    local o=$OUT/lib-build/$lib/$(basename "$f" .c).o
    emcc -O2 ${CFLAGS_EXTRA:-} -I"$src" -I"$PREFIX/include" -c "$src/$f" -o "$o"
    objects+=("$o")
  done
  rm -f "$PREFIX/lib/$lib" && emar rcs "$PREFIX/lib/$lib" "${objects[@]}"
}

build_zlib() {
  built libz.a && return
  fetch_source zlib1g
  local src; src=$(source_dir zlib)
  echo "Building zlib for WebAssembly"
  CFLAGS_EXTRA="-DHAVE_UNISTD_H -DHAVE_STDARG_H" emcc_archive "$src" libz.a adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
    infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  cp "$src/zlib.h" "$src/zconf.h" "$PREFIX/include/"
}

build_libpng() {
  built libpng.a && return
  fetch_source libpng16-16
  echo "Building libpng for WebAssembly"
  emcmake_build "$(source_dir libpng1.6)" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
  [ -f "$PREFIX/lib/libpng.a" ] || ln -sf libpng16.a "$PREFIX/lib/libpng.a"
}

# FreeType's one-bit rasterizer cuts a large glyph into bands when its pool of `long`s fills up, and
# where it cuts moves a few edge pixels. The pool is sized in bytes: with WebAssembly's 4-byte longs
# half the native 16 KiB holds as many as natively, so every glyph is cut, and drawn, as natively.
FREETYPE_POOL='#define FT_RENDER_POOL_SIZE  8192L'

# The page draws with one face, TrueType outlines hinted by their own instructions into one-bit
# glyphs: the drivers of the other font formats (Type 1, CFF, CID, PFR, Type 42, Windows FNT, PCF,
# BDF), their PostScript hinter, the auto-hinter and the SDF and SVG renderers are left out of its
# FreeType, a third of the engine's code that no chart ever ran.
FREETYPE_MODULES='/* The page'"'"'s FreeType: TrueType only (scripts/web.sh). */
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )'

build_freetype() {
  local config=$PREFIX/include/freetype2/freetype/config
  built libfreetype.a && grep -qx "$FREETYPE_POOL" "$config/ftoption.h" &&
    [ "$(cat "$config/ftmodule.h")" = "$FREETYPE_MODULES" ] && return
  fetch_source libfreetype6
  local src; src=$(source_dir freetype)
  sed -i "s/^#define FT_RENDER_POOL_SIZE  16384L\$/$FREETYPE_POOL/" "$src/include/freetype/config/ftoption.h"
  grep -qx "$FREETYPE_POOL" "$src/include/freetype/config/ftoption.h" ||
    { echo "FreeType's ftoption.h no longer sets FT_RENDER_POOL_SIZE as expected" >&2; exit 1; }
  printf '%s' "$FREETYPE_MODULES" > "$src/include/freetype/config/ftmodule.h"
  echo "Building FreeType for WebAssembly"
  emcmake_build "$src" freetype -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
}

build_giflib() {
  built libgif.a && return
  fetch_source libgif7
  local src; src=$(source_dir giflib)
  echo "Building giflib for WebAssembly"
  emcc_archive "$src" libgif.a dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c \
    openbsd-reallocarray.c quantize.c
  cp "$src/gif_lib.h" "$PREFIX/include/"
}

build_libdeflate() {
  built libdeflate.a && return
  fetch_source libdeflate0
  local src; src=$(source_dir libdeflate)
  echo "Building libdeflate for WebAssembly"
  local files=()
  mapfile -t files < <(cd "$src" && ls lib/*.c lib/*/*.c)
  emcc_archive "$src" libdeflate.a "${files[@]}"
  cp "$src/libdeflate.h" "$PREFIX/include/"
}

build_libtiff() {
  built libtiff.a && return
  fetch_source libtiff6
  echo "Building libtiff for WebAssembly"
  emcmake_build "$(source_dir tiff)" tiff -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Dcxx=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dwebp=OFF -Dpixarlog=OFF -Dzlib=ON -Dlibdeflate=ON -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4 \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
    -DDeflate_INCLUDE_DIR="$PREFIX/include" -DDeflate_LIBRARY="$PREFIX/lib/libdeflate.a"
}

build_zlib
build_libpng
build_freetype
build_giflib
build_libdeflate
build_libtiff

# --- The font ------------------------------------------------------------------------------------

# The chart's face cut down to what the chart can print: digits and separators, the labels, the
# two fixed lines, and the caption (printable ASCII for the entries it repeats, and its signs).
FONT=$OUT/page/chart-font.ttf
FACE=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
make_font() {
  mkdir -p "$OUT/page"
  local text lines
  lines=$(sed -n 's/.*kInstructionLine =$//; s/^ *"\([^"]*\)";$/\1/p; s/.*kMakerLine = "\([^"]*\)";/\1/p; s/.*kCaptionWordsZh = "\([^"]*\)";/\1/p' \
    "$ROOT/chart/drawing/text.h")
  text="$(printf '%b' "$(printf '\\x%x' $(seq 32 126))")·±−${lines}"
  if [ -f "$FONT" ] && [ "$(cat "$FONT.text" 2>/dev/null)" = "$text" ] && [ "$FONT" -nt "$FACE" ]; then return; fi
  echo "Cutting the chart font down"
  # Debian's Python, which has Debian's fontTools. The hinting instructions stay: the glyphs are drawn through them, pixel for pixel as natively.
  /usr/bin/python3 -m fontTools.subset "$FACE" --font-number=0 --text="$text" --hinting --notdef-outline --name-IDs='*' \
    --name-languages='*' --no-recalc-bounds --output-file="$FONT"
  printf '%s' "$text" > "$FONT.text"
  cp /usr/share/doc/fonts-wqy-zenhei/copyright "$OUT/fonts-wqy-zenhei.copyright"
}

# --- The program and the page --------------------------------------------------------------------

# The project's own CMake, through Emscripten's toolchain: the engine's targets, the binding (its
# exports listed in web/exports.txt) and the page, one file that holds the page's script, the
# worker's (the engine's script with its font inside) as text that the page starts from memory,
# since a page opened from disk may not load scripts, and the engine's WebAssembly, which the page
# compiles once for all its workers.
make_font
echo "Compiling the engine for WebAssembly"
emcmake cmake -S "$ROOT" -B "$OUT/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node \
  -DPITCHGRID_WEB_FONT="$FONT" -DPITCHGRID_PAGE="$OUT/pitchgrid.html" >"$OUT/cmake.log"
cmake --build "$OUT/cmake" -j "$jobs"
echo "$OUT/pitchgrid.html: $(stat -c %s "$OUT/pitchgrid.html") bytes"
