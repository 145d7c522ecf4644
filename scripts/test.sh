#!/usr/bin/env bash
# scripts/test.sh [native] [web] [sanitize] [fuzz]: builds and runs the tests of the parts named;
# with none, every part, which is what CI runs: the native tests, the page in headless chromium,
# the native tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then 30 seconds of
# fuzzing.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(native web sanitize fuzz)
for part in "${parts[@]}"; do
  case "$part" in
    native|web|sanitize|fuzz) ;;
    *) echo "scripts/test.sh: unknown part \"$part\"" >&2
       echo "Name any of native, web, sanitize and fuzz, or none for all of them." >&2
       exit 2 ;;
  esac
done
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

install_missing
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

if wants native; then
  build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPITCHGRID_TESTS=ON
  ctest --test-dir "$ROOT/build" --output-on-failure -j "$jobs"
fi

# The page: built for WebAssembly, then driven in headless chromium and compared with the command
# (whose native build it needs).
if wants web; then
  wants native || build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPITCHGRID_TESTS=ON
  install_packages "${WEB_TEST_PACKAGES[@]}"
  command -v npm >/dev/null || install_packages npm
  "$ROOT/scripts/web.sh"
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error && node --test)
fi

if wants sanitize; then
  build "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DPITCHGRID_SANITIZE=ON -DPITCHGRID_TESTS=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$ROOT/build-sanitize" --output-on-failure -j "$jobs"
fi

# A short fuzzing run of every fuzz target: a crash, hang, leak or sanitizer report fails the tests.
if wants fuzz; then
  "$ROOT/scripts/fuzz.sh" 30
fi
