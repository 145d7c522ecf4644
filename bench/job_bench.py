#!/usr/bin/env python3
"""Times whole chart jobs: pitchgrid-render against the floor program, pair by pair."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
runs = int(os.environ.get("BENCH_RUNS", "9"))
render = os.path.join(build, "app", "pitchgrid-render")
floor = os.path.join(build, "bench", "render_floor")


def timed(command):
    """Wall time in seconds and peak resident memory in MiB of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed, usage.ru_maxrss / 1024


with tempfile.TemporaryDirectory() as folder:
    out = os.path.join(folder, "chart.tiff")
    for dpi in (1200, 2400):
        ours, theirs = [], []
        for _ in range(runs):
            ours.append(timed([render, "--dpi", str(dpi), "-o", out])[0])
            theirs.append(timed([floor, str(dpi), "21", "29", out])[0])
        a, b = statistics.median(ours), statistics.median(theirs)
        print(f"A4 at {dpi} DPI: pitchgrid-render {a * 1000:.1f} ms, floor {b * 1000:.1f} ms, "
              f"ratio {a / b:.2f} (median of {runs})")
    if os.environ.get("BENCH_LARGE", "1") == "1":
        seconds, peak = timed([render, "--dpi", "5080", "--width", "84", "--height", "58", "-o", out])
        size = os.path.getsize(out) / 2**20
        print(f"84 x 58 cm at 5080 DPI: {seconds:.2f} s, peak memory {peak:.0f} MiB for a {size:.0f} MiB file")
