#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets over the entry texts and the command's
# knobs, and over the photo decoder and reader (build-fuzz, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs them for SECONDS seconds together (default 60), the
# entries' target the first half, the photos' the second. Fails on a crash, a hang, a sanitizer report, a leak or a broken
# invariant (a wrong pixel in a file read back among them); the input that did it is left in
# build-fuzz/artifacts/. The run works on a scratch copy of fuzz/corpus, so the
# committed seeds do not grow.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${1:-60}
install_missing

dir="$ROOT/build-fuzz"
build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPITCHGRID_FUZZ=ON

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/entries" "$corpus/photos" "$dir/artifacts"
cp "$ROOT"/fuzz/corpus/* "$corpus/entries"/
cp "$ROOT"/fuzz/photo_corpus/* "$corpus/photos"/
photo_seconds=$((seconds / 2))

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$dir/fuzz/chart_entries_fuzz" "$corpus/entries" \
  -dict="$ROOT/fuzz/entries.dict" -max_total_time="$((seconds - photo_seconds))" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$dir/artifacts/"
"$dir/fuzz/photo_reader_fuzz" "$corpus/photos" \
  -max_total_time="$photo_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$dir/artifacts/"
