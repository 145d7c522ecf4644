#!/usr/bin/env bash
# Builds in Release and runs the benchmarks: the renderer against filling its page, writing the
# chart file (turned against upright, compressed against uncompressed, each compression on 0, 1
# and 2 encoding threads besides the writing one), then whole
# chart jobs of pitchgrid-render against the floor program (bench/render_floor.cpp), the PDF
# against the TIFF (bench/pdf_bench.py), and pitchgrid-read on a 12-megapixel photo.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPITCHGRID_TESTS=ON
"$ROOT/build/bench/chart_bench"
"$ROOT/build/bench/write_bench"
# pitchgrid-read on one core: a 12-megapixel photo decoded and read.
"$ROOT/build/bench/read_bench"
python3 "$ROOT/bench/job_bench.py" "$ROOT/build"
python3 "$ROOT/bench/pdf_bench.py" "$ROOT/build"
if [[ -n "${BENCH_AGAINST:-}" ]]; then python3 "$ROOT/bench/band_bench.py" "$ROOT/build" "$BENCH_AGAINST"; fi
# The page in headless chromium against the command, where the page and its tests' packages are built.
if [ -f "$ROOT/build-web/pitchgrid.html" ] && [ -d "$ROOT/tests/web/node_modules" ]; then
  node "$ROOT/bench/web_bench.mjs"
  # Read a photo on the page against pitchgrid-read, a 12-megapixel photo.
  node "$ROOT/bench/web_read_bench.mjs"
fi
