#!/usr/bin/env bash
# Builds the Debian package (pitchgrid_<version>_<arch>.deb) in build-package/, with the install
# tree under /usr. Install it with: apt-get install ./build-package/pitchgrid_*.deb
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
dir="$ROOT/build-package"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
fi
# Only what the package holds; the tests and benchmarks stay out of this build.
cmake --build "$dir" --target pitchgrid pitchgrid-render
# The page goes in too (share/pitchgrid/web/).
"$ROOT/scripts/web.sh"
(cd "$dir" && cpack -G DEB)
ls "$dir"/pitchgrid_*.deb
