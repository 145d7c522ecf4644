#!/usr/bin/env python3
"""What flushing each file to the disk before it takes its place costs (fdatasync of each file,
fsync of its folder after the renames): whole chart jobs of one build, alternated pair by pair
with the same build whose flushes a preloaded library turns into nothing, written onto the disk
(on a RAM disk a flush costs nothing).

    python3 bench/durability_bench.py BUILD [FOLDER]

FOLDER (default: a temporary folder beside BUILD) must lie on the disk to be measured; the old
chart is replaced each time, as a chart made again is. The load average is printed with the
figures: on a shared machine they are rough."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
where = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(build))
runs = int(os.environ.get("BENCH_RUNS", "7"))
large_runs = int(os.environ.get("BENCH_LARGE_RUNS", "3"))
render = os.path.join(build, "app", "pitchgrid-render")

NO_FLUSH = "int fdatasync(int fd) { (void)fd; return 0; }\nint fsync(int fd) { (void)fd; return 0; }\n"


def timed(command, env=None):
    """The job's wall time, and the time until its data is on the disk (the job, then a sync): a
    job that leaves its data in memory hands the writing to whatever comes next, so the second
    figure is the fair one where the disk is slow."""
    os.sync()
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True, env=env)
    job = time.perf_counter() - start
    os.sync()
    return job, time.perf_counter() - start


print(f"load average before: {os.getloadavg()}")
with tempfile.TemporaryDirectory(dir=where) as folder:
    source, shim = os.path.join(folder, "no_flush.c"), os.path.join(folder, "no_flush.so")
    with open(source, "w") as f:
        f.write(NO_FLUSH)
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim, source], check=True)
    unflushed = dict(os.environ, LD_PRELOAD=shim)
    out = os.path.join(folder, "chart.tiff")
    jobs = [("default chart (A4, 1200 DPI)", [], runs),
            ("A1 (84 x 58 cm), 5080 DPI", ["--dpi", "5080", "--width", "84", "--height", "58"], large_runs)]
    for name, options, count in jobs:
        command = [render, *options, "-o", out]
        flushed, unflushed_times = [], []
        for i in range(count):
            pair = [(flushed, None), (unflushed_times, unflushed)]
            for times, env in (pair if i % 2 == 0 else pair[::-1]):
                times.append(timed(command, env))
        for k, what in ((0, "job"), (1, "job and sync")):
            ratios = [a[k] / b[k] for a, b in zip(flushed, unflushed_times)]
            a = statistics.median(t[k] for t in flushed)
            b = statistics.median(t[k] for t in unflushed_times)
            print(f"{name}, {what}: flushed {a:.3f} s, without the flushes {b:.3f} s (medians of {count}), "
                  f"{(a - b) * 1000:+.0f} ms, ratio {a / b:.2f}, median of the pairs' ratios "
                  f"{statistics.median(ratios):.2f}")
print(f"load average after: {os.getloadavg()}")
