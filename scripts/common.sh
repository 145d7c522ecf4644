# Shared by run.sh, test.sh and bench.sh: installs what is missing, then configures and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-l10n-tools qt6-tools-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-wqy-zenhei
  libpng-dev zlib1g-dev libgif-dev libcli11-dev nlohmann-json3-dev
  libturbojpeg0-dev libexif-dev libeigen3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-tools libtiff-dev locales
  qpdf ghostscript
  python3
  dpkg-dev desktop-file-utils appstream
  clang libfuzzer-14-dev libclang-rt-14-dev
)

# What only the tests, benchmarks, package checks and fuzzing need: the program is built and
# started without them.
TEST_ONLY_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf ghostscript
  libtiff-tools dpkg-dev desktop-file-utils appstream
  clang libfuzzer-14-dev libclang-rt-14-dev
)

# What the page (scripts/web.sh) needs: the WebAssembly compiler, the tools that fetch the
# libraries' sources and cut the font down; its tests add the browser and Node's package manager
# (npm, unless Node came with its own).
WEB_PACKAGES=(emscripten node-acorn dpkg-dev python3-fonttools fonts-wqy-zenhei cmake ninja-build python3
  libcli11-dev nlohmann-json3-dev libeigen3-dev)
WEB_TEST_PACKAGES=(chromium nodejs)

# install_missing [program]: installs what is missing of PACKAGES; with `program`, leaves out
# TEST_ONLY_PACKAGES.
install_missing() {
  local wanted=("${PACKAGES[@]}")
  if [ "${1:-}" = program ]; then
    wanted=()
    for p in "${PACKAGES[@]}"; do
      [[ " ${TEST_ONLY_PACKAGES[*]} " == *" $p "* ]] || wanted+=("$p")
    done
  fi
  install_packages "${wanted[@]}"
}

# install_packages PACKAGE...: installs those of the packages that are missing.
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure DIR [cmake options...]: configure once. A tree configured before asks for the project's
# own options (-DPITCHGRID_...) again where they differ: the tests, left out of a tree that
# run.sh configured without their packages, come in once test.sh asks for them.
configure() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    return
  fi
  local changed=() option
  for option in "$@"; do
    [[ $option == -DPITCHGRID_*=* ]] || continue
    local name=${option#-D} value=${option#*=}
    name=${name%%=*}
    name=${name%%:*}
    grep -qx "$name:[A-Z]*=$value" "$dir/CMakeCache.txt" || changed+=("$option")
  done
  [ ${#changed[@]} -eq 0 ] || cmake "$dir" "${changed[@]}"
}

# build DIR [cmake options...]: configure, then build everything incrementally.
build() {
  configure "$@"
  cmake --build "$1"
}
