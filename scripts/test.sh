#!/usr/bin/env bash
# Builds and runs every test, then runs them again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then fuzzes the engine for 30 seconds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPITCHGRID_TESTS=ON
ctest --test-dir "$ROOT/build" --output-on-failure -j "$jobs"

# The page: built for WebAssembly, then driven in headless chromium and compared with the command.
install_packages "${WEB_TEST_PACKAGES[@]}"
command -v npm >/dev/null || install_packages npm
"$ROOT/scripts/web.sh"
(cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error && node --test)

build "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DPITCHGRID_SANITIZE=ON -DPITCHGRID_TESTS=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build-sanitize" --output-on-failure -j "$jobs"

# A short fuzzing run over the entry texts: a crash, hang, leak or sanitizer report fails the tests.
"$ROOT/scripts/fuzz.sh" 30
