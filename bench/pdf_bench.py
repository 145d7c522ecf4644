#!/usr/bin/env python3
"""Times the PDF against the TIFF, pair by pair: the default chart as a PDF against its TIFF job,
and A1 at 5080 DPI as a PDF against the deflate TIFF, with peak memory and processor time.

Each pair runs its two jobs one after the other, the order alternating; the median of each side
and the median of the pairs' ratios are given, with the load average before and after, since
a machine shared with other work moves every figure."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
pairs = int(os.environ.get("BENCH_PAIRS", "7"))
render = os.path.join(build, "app", "pitchgrid-render")


def timed(command):
    """Wall seconds, peak resident MiB and processor seconds (user and system) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed, usage.ru_maxrss / 1024, usage.ru_utime + usage.ru_stime


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def compare(name, tiff, pdf, count):
    timed(tiff), timed(pdf)  # untimed: the first touch of memory after a pause costs the most
    a, b = [], []
    for i in range(count):
        if i % 2:
            b.append(timed(pdf)), a.append(timed(tiff))
        else:
            a.append(timed(tiff)), b.append(timed(pdf))
    ratio = statistics.median(y[0] / x[0] for x, y in zip(a, b))
    cpu = statistics.median(y[2] / x[2] for x, y in zip(a, b) if x[2] > 0)
    print(f"{name}: TIFF {statistics.median(x[0] for x in a):.3f} s, PDF {statistics.median(x[0] for x in b):.3f} s "
          f"(median of the pairs' ratios {ratio:.2f}, of processor time {cpu:.2f}); peak memory TIFF "
          f"{max(x[1] for x in a):.0f} MiB, PDF {max(x[1] for x in b):.0f} MiB; {count} pairs")


ram = "/dev/shm" if os.path.isdir("/dev/shm") else None
with tempfile.TemporaryDirectory(dir=ram) as folder:
    tiff, pdf = os.path.join(folder, "chart.tiff"), os.path.join(folder, "chart.pdf")
    print(f"load average before: {load()}")
    compare("Default chart (A4, 1200 DPI)", [render, "-o", tiff], [render, "--pdf", pdf], pairs)
    compare("Default chart, PDF beside the TIFF", [render, "-o", tiff], [render, "-o", tiff, "--pdf", pdf], pairs)
    if os.environ.get("BENCH_LARGE", "1") == "1":
        a1 = [render, "--dpi", "5080", "--width", "84", "--height", "58"]
        compare("A1 (84 x 58 cm) at 5080 DPI, deflate TIFF against PDF", a1 + ["--compress", "deflate", "-o", tiff],
                a1 + ["--pdf", pdf], max(3, pairs // 2))
        print(f"A1 sizes: deflate TIFF {os.path.getsize(tiff) / 2**20:.1f} MiB, PDF {os.path.getsize(pdf) / 2**20:.1f} MiB")
    print(f"load average after: {load()}")
