#!/usr/bin/env python3
"""Peak resident memory beside time for the big chart jobs, on a RAM disk.

Usage: band_bench.py BUILD [AGAINST]
AGAINST is another build's pitchgrid-render (say, main's): each job then runs with both, pair by
pair in alternating order, and the ratios are printed beside the figures. BENCH_RUNS pairs per job
(default 5). Memory is the peak resident set from getrusage; time is the wall time, median of
the runs, with the user and system seconds beside it.
"""
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
render = os.path.abspath(os.path.join(build, "app", "pitchgrid-render"))
against = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("BENCH_AGAINST")
against = os.path.abspath(against) if against else None
runs = int(os.environ.get("BENCH_RUNS", "5"))
A1 = ["--width", "84", "--height", "58", "--dpi", "5080"]
JOBS = [
    ("default chart", []),
    ("A1 at 5080 DPI, uncompressed", A1),
    ("A1 at 5080 DPI, deflate", A1 + ["--compress", "deflate"]),
    ("A1 at 5080 DPI, horizontal", A1 + ["--orientation", "horizontal"]),
    ("A1 at 5080 DPI, deflate, --report and --preview", A1 + ["--compress", "deflate", "--report", "r.json",
                                                              "--preview", "p.png"]),
]
# A page of 2.4 GB under an address-space limit of a million KiB.
LIMITED = ("100 x 150 cm at 2880 DPI under ulimit -v 1000000",
           ["--width", "100", "--height", "150", "--dpi", "2880"], 1000000 * 1024)


def run(program, arguments, folder, limit=None):
    """(status, wall seconds, user seconds, system seconds, peak resident MiB) of one job."""
    def limited():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    start = time.perf_counter()
    process = subprocess.Popen([program, *arguments, "-o", "chart.tiff"], cwd=folder, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, preexec_fn=limited)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.stderr.close()
    return os.waitstatus_to_exitcode(status), elapsed, usage.ru_utime, usage.ru_stime, usage.ru_maxrss / 1024


# The TIFF DateTime tag is the one byte string that may differ between two runs.
STAMP = re.compile(rb"\d{4}:\d\d:\d\d \d\d:\d\d:\d\d")


def same_outputs(a, b):
    for name in sorted(os.listdir(a)):
        with open(os.path.join(a, name), "rb") as x, open(os.path.join(b, name), "rb") as y:
            if STAMP.sub(b"", x.read(), count=2) != STAMP.sub(b"", y.read(), count=2):
                return False
    return True


def line(name, figures):
    wall = statistics.median(f[1] for f in figures)
    user = statistics.median(f[2] for f in figures)
    system = statistics.median(f[3] for f in figures)
    peak = max(f[4] for f in figures)
    return wall, peak, f"{wall:.2f} s ({user:.2f} user, {system:.2f} system), {peak:.0f} MiB"


ram = "/dev/shm" if os.path.isdir("/dev/shm") else None
with tempfile.TemporaryDirectory(dir=ram) as root:
    ours_dir, theirs_dir = os.path.join(root, "ours"), os.path.join(root, "theirs")
    os.mkdir(ours_dir)
    os.mkdir(theirs_dir)
    for name, arguments in JOBS:
        ours, theirs, ratios = [], [], []
        for i in range(runs):
            pair = [(ours, render, ours_dir)] + ([(theirs, against, theirs_dir)] if against else [])
            for figures, program, folder in (pair if i % 2 == 0 else pair[::-1]):
                figures.append(run(program, arguments, folder))
                if figures[-1][0] != 0:
                    sys.exit(f"failed: {program} {' '.join(arguments)}")
            if against:
                ratios.append(ours[-1][1] / theirs[-1][1])
        wall, peak, text = line(name, ours)
        if not against:
            print(f"{name}: {text}, median of {runs}")
        else:
            wall_b, peak_b, text_b = line(name, theirs)
            same = "same bytes" if same_outputs(ours_dir, theirs_dir) else "OUTPUTS DIFFER"
            print(f"{name}: {text} against {text_b}; time {wall / wall_b:.2f} x (median of the pairs' ratios "
                  f"{statistics.median(ratios):.2f}), memory {peak / peak_b:.3f} x; {same}; {runs} pairs")
        for folder in (ours_dir, theirs_dir):
            shutil.rmtree(folder)
            os.mkdir(folder)

    name, arguments, limit = LIMITED
    status, wall, user, system, peak = run(render, arguments, ours_dir, limit)
    print(f"{name}: status {status}, {wall:.2f} s ({user:.2f} user, {system:.2f} system), {peak:.0f} MiB")
    if against:
        print(f"  the other build under the same limit: status {run(against, arguments, theirs_dir, limit)[0]}")
        if status == 0:
            # The chart made under the limit against the other build's, made without one.
            run(against, arguments, theirs_dir)
            same = "same bytes" if same_outputs(ours_dir, theirs_dir) else "OUTPUTS DIFFER"
            print(f"  against the other build's chart made without a limit: {same}")
