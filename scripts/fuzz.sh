#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the libFuzzer targets (build-fuzz, clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for its share of SECONDS seconds in all (default 60):
# the photo decoder and reader half of them, the entry texts through the engine into files read
# back most of the rest, the command's arguments and the number texts, which run fast, a tenth
# each less a second. Fails on a crash, a hang, a sanitizer report, a leak or a broken invariant (a wrong pixel
# in a file read back among them); the input that did it is left in build-fuzz/artifacts/. The
# runs work on scratch copies of the seeds, so the committed ones do not grow.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${1:-60}
install_missing

dir="$ROOT/build-fuzz"
build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPITCHGRID_FUZZ=ON

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/artifacts"

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# fuzz TARGET SECONDS SEEDS [DICTIONARY]: one target over a scratch copy of the seeds. libFuzzer
# takes a time of 0 as no limit, so every target has a second at least.
fuzz() {
  local target=$1 time=$(($2 > 0 ? $2 : 1)) seeds=$3 dict=()
  [ -z "${4:-}" ] || dict=(-dict="$4")
  mkdir -p "$scratch/$target"
  cp "$seeds"/* "$scratch/$target"/
  "$dir/fuzz/$target" "$scratch/$target" "${dict[@]}" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/"
}

# Each run ends about a second past its time (libFuzzer's start, and its clock read once a second):
# the two short runs are given a second less of theirs, so that the four runs take what two did.
photo_seconds=$((seconds / 2))
entries_seconds=$((seconds - photo_seconds - 2 * (seconds / 10)))
request_seconds=$((seconds / 10 - 1))
number_seconds=$((seconds / 10 - 1))
# The number texts take the entry lines too: the entries' seeds are theirs.
fuzz chart_request_fuzz "$request_seconds" "$ROOT/fuzz/corpus/request" "$ROOT/fuzz/request.dict"
fuzz number_text_fuzz "$number_seconds" "$ROOT/fuzz/corpus/entries" "$ROOT/fuzz/entries.dict"
fuzz chart_entries_fuzz "$entries_seconds" "$ROOT/fuzz/corpus/entries" "$ROOT/fuzz/entries.dict"
fuzz photo_reader_fuzz "$photo_seconds" "$ROOT/fuzz/photo_corpus"
