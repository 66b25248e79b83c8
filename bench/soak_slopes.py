#!/usr/bin/env python3
"""Slopes of a bench_soak run's sample lines (--every), while it runs or after.

    bench/soak_slopes.py <output of bench_soak> [from-minute]

Prints, in MiB per 10 minutes, the least-squares slope of resident memory,
memory not from files (RssAnon) and the heap in use, over the last half of
the samples so far (or from the minute given), and each 15 minutes' mean, so
a late rise shows where it starts.
"""
import re
import signal
import sys

LINE = re.compile(r"^sample (\d+) s: resident (\d+) KiB, not from files (\d+) KiB, heap in use (\d+) KiB"
                  r".*?log files (\d+) bytes, tool log lines ([-\d/]+)")


def slope(points):
    n = len(points)
    if n < 2:
        return float("nan")
    sx = sum(t for t, _ in points)
    sy = sum(v for _, v in points)
    sxx = sum(t * t for t, _ in points)
    sxy = sum(t * v for t, v in points)
    d = n * sxx - sx * sx
    return (n * sxy - sx * sy) / d if d else float("nan")


def main():
    # Read through head and the like.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    samples = []
    with open(sys.argv[1], errors="replace") as output:
        for line in output:
            m = LINE.match(line)
            if m:
                samples.append(tuple(int(g) for g in m.groups()[:5]) + (m.group(6),))
    if len(samples) < 2:
        print("fewer than two samples")
        return 1
    last = samples[-1][0]
    start = float(sys.argv[2]) * 60 if len(sys.argv) > 2 else last / 2
    print("%d samples up to %.1f min; the log files hold %.2f MB, the tool log %s lines"
          % (len(samples), last / 60, samples[-1][4] / 1e6, samples[-1][5]))
    per10 = 600 / 1024  # KiB per second -> MiB per 10 min
    for name, at in (("resident", 1), ("not from files", 2), ("heap in use", 3)):
        points = [(s[0], s[at]) for s in samples if s[0] >= start]
        print("%-15s from %5.1f min: %+.3f MiB per 10 min" % (name, start / 60, slope(points) * per10))
    print("\n  minutes   resident  not-files  heap (MiB, means)  log MB")
    for begin in range(0, int(last) + 1, 900):
        part = [s for s in samples if begin <= s[0] < begin + 900]
        if part:
            mean = lambda at: sum(s[at] for s in part) / len(part) / 1024
            print("%4d-%-4d %9.2f %10.2f %6.2f %17.2f"
                  % (begin // 60, (begin + 900) // 60, mean(1), mean(2), mean(3), part[-1][4] / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
