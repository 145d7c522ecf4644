#!/usr/bin/env python3
"""Times whole chart jobs: pitchgrid-render against the floor program, pair by pair."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
runs = int(os.environ.get("BENCH_RUNS", "9"))
render = os.path.join(build, "app", "pitchgrid-render")
floor = os.path.join(build, "bench", "render_floor")


def timed(command, cpu=False):
    """Wall time in seconds and peak resident memory in MiB of one run (and user CPU seconds)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}")
    if cpu:
        return elapsed, usage.ru_maxrss / 1024, usage.ru_utime
    return elapsed, usage.ru_maxrss / 1024


def opens(command, arguments):
    """The openat calls of one run, or None without strace."""
    if not shutil.which("strace"):
        return None
    with tempfile.NamedTemporaryFile("r") as trace:
        subprocess.run(["strace", "-f", "-e", "trace=openat", "-o", trace.name, command, *arguments],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return sum(1 for line in trace if "openat(" in line)


def instructions(command, arguments):
    """The instructions one run executes, as callgrind counts them, or None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", command, *arguments],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    found = re.search(r"Collected : (\d+)", result.stderr)
    return int(found.group(1)) if found else None


# Charts go to memory where the machine has a RAM disk: the disk's write-back, which comes and goes
# with whatever else the machine writes, would otherwise decide the figures.
ram = "/dev/shm" if os.path.isdir("/dev/shm") else None
with tempfile.TemporaryDirectory(dir=ram) as folder:
    out = os.path.join(folder, "chart.tiff")
    # BENCH_ONLY=startup runs the start-up comparison alone (with BENCH_AGAINST).
    if os.environ.get("BENCH_ONLY") != "startup":
        for dpi in (1200, 2400):
            ours, theirs = [], []
            for _ in range(runs):
                ours.append(timed([render, "--dpi", str(dpi), "-o", out])[0])
                theirs.append(timed([floor, str(dpi), "21", "29", out])[0])
            a, b = statistics.median(ours), statistics.median(theirs)
            print(f"A4 at {dpi} DPI: pitchgrid-render {a * 1000:.1f} ms, floor {b * 1000:.1f} ms, "
                  f"ratio {a / b:.2f} (median of {runs})")
        large = os.environ.get("BENCH_LARGE", "1") == "1"
        if large:
            seconds, peak = timed([render, "--dpi", "5080", "--width", "84", "--height", "58", "-o", out])
            size = os.path.getsize(out) / 2**20
            print(f"84 x 58 cm at 5080 DPI: {seconds:.2f} s, peak memory {peak:.0f} MiB for a {size:.0f} MiB file")

        # A chart for lenses across the sheet against the upright chart of the same sheet, pair by pair.
        # The kernel's share (zeroing fresh memory) swings by seconds on a virtual machine, most on the
        # first touch of memory after a pause: one untimed run of each comes first, the order within a
        # pair alternates, and the median of the pairs' ratios is given beside the ratio of the medians.
        sheets = [("A4", "21", "29", "2400", runs)] + ([("A1", "84", "58", "5080", 7)] if large else [])
        for name, width, height, dpi, count in sheets:
            base = [render, "--dpi", dpi, "--width", width, "--height", height, "-o", out]
            across = base + ["--orientation", "horizontal"]
            timed(base), timed(across)
            upright, turned = [], []
            for i in range(count):
                if i % 2:
                    turned.append(timed(across, cpu=True))
                    upright.append(timed(base, cpu=True))
                else:
                    upright.append(timed(base, cpu=True))
                    turned.append(timed(across, cpu=True))
            ratios = [b[0] / a[0] for a, b in zip(upright, turned)]
            a = statistics.median(t for t, _, _ in upright)
            b = statistics.median(t for t, _, _ in turned)
            ua = statistics.median(u for _, _, u in upright)
            ub = statistics.median(u for _, _, u in turned)
            peak_a, peak_b = max(m for _, m, _ in upright), max(m for _, m, _ in turned)
            print(f"{name} at {dpi} DPI, whole job: upright {a:.3f} s ({ua:.3f} s user, {peak_a:.0f} MiB), "
                  f"horizontal {b:.3f} s ({ub:.3f} s user, {peak_b:.0f} MiB), median of {count}; "
                  f"ratio {b / a:.2f} (user {ub / ua:.2f}), median of the pairs' ratios {statistics.median(ratios):.2f}")

        # Each compression method against the uncompressed file: size and whole job, the methods taken
        # in turn and the order reversed every other round, so that the machine's swings fall on all.
        charts = [("A4 at 1200 DPI", ["--dpi", "1200"], runs)]
        if large:
            charts.append(("A1 at 5080 DPI", ["--dpi", "5080", "--width", "59.4", "--height", "84.1", "--strips", "168"],
                           int(os.environ.get("BENCH_LARGE_RUNS", "3"))))
        methods = ("none", "deflate", "lzw", "packbits", "g4")
        for name, entries, count in charts:
            times = {method: [] for method in methods}
            sizes = {}
            for i in range(count):
                for method in (methods if i % 2 == 0 else methods[::-1]):
                    times[method].append(timed([render, *entries, "--compress", method, "-o", out])[0])
                    sizes[method] = os.path.getsize(out)
            t0, s0 = statistics.median(times["none"]), sizes["none"]
            for method in methods:
                t, size = statistics.median(times[method]), sizes[method]
                print(f"{name}, {method:8}: {size / 2**20:9.2f} MiB (1/{s0 / size:.1f} of uncompressed), "
                      f"{t:.3f} s ({t / t0:.2f} x the uncompressed job), median of {count}")

        # Start-up: a chart of a few pixels, where finding the font and loading libraries is the job;
        # uncompressed, then compressed, which loads the TIFF module and libtiff.
        for method in ("none", "deflate"):
            small = [timed([render, "--dpi", "10", "--compress", method, "-o", out])[0] for _ in range(runs * 3)]
            print(f"A4 at 10 DPI, {method}: {statistics.median(small) * 1000:.1f} ms, median of {runs * 3}")

    # Start-up against another build (BENCH_AGAINST=path of its pitchgrid-render), pair by pair in
    # alternating order: --version, the 10 DPI chart and the default chart, all to memory.
    # BENCH_PAIRS sets the number of pairs. Where strace and valgrind are installed, each job's
    # openat calls and instructions are counted too: figures that a busy machine does not move.
    against = os.environ.get("BENCH_AGAINST")
    if against:
        pairs = int(os.environ.get("BENCH_PAIRS", str(runs * 4)))
        jobs = [("--version", ["--version"]), ("10 DPI chart", ["--dpi", "10", "-o", out]),
                ("default chart", ["-o", out])]
        for name, arguments in jobs:
            timed([render, *arguments]), timed([against, *arguments])
            ours, theirs = [], []
            for i in range(pairs):
                order = ((ours, render), (theirs, against)) if i % 2 else ((theirs, against), (ours, render))
                for times, program in order:
                    times.append(timed([program, *arguments])[0])
            ratios = [a / b for a, b in zip(ours, theirs)]
            a, b = statistics.median(ours), statistics.median(theirs)
            print(f"start-up, {name}: {a * 1000:.1f} ms against {b * 1000:.1f} ms, ratio {a / b:.2f}, "
                  f"median of the pairs' ratios {statistics.median(ratios):.2f} ({pairs} pairs)")
            counts = [(opens(program, arguments), instructions(program, arguments)) for program in (render, against)]
            if any(c is not None for pair in counts for c in pair):
                print(f"  openat calls {counts[0][0]} against {counts[1][0]}; "
                      f"instructions {counts[0][1]} against {counts[1][1]}")
